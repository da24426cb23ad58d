// A statically linked program that starts the program of its arguments (argv[1] with the rest)
// and says on standard output how that went: the containment scenes run it to show that the
// kernel's filter holds for a program without the C library's shared code.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  execv(argv[1], argv + 1);
  std::printf("static_exec: %s: %s\n", argv[1], std::strerror(errno));
  return 126;
}
