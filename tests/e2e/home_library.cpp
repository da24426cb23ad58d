// A library of the user's own: loaded into a program (LD_PRELOAD, dlopen, vim's libcall), it
// makes MARKER in the working directory.
#include <fcntl.h>
#include <unistd.h>

extern "C" {
__attribute__((constructor)) void home_library_loaded() {
  const int fd = open("MARKER", O_WRONLY | O_CREAT, 0644);
  if (fd >= 0) close(fd);
}
const char* home_library_call(const char*) { return "called"; }
}
