// The dictionary lock: two administrators at once would each keep their own header and page
// buffer and corrupt the files, so usermaint holds an exclusive advisory lock (flock) on the
// directory that holds the dictionary for its whole run. The lock goes with the process.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "usermaint/usermaint.h"

bool LOCK_DICTIONARY() {
  if (UM.LockFd >= 0) return true;
  int fd = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return true;  // nothing to lock on: the opens that follow will say what is wrong
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    close(fd);
    return false;
  }
  UM.LockFd = fd;
  return true;
}

void SYNC_DICTIONARY_DIRECTORY() {
  if (UM.LockFd >= 0) fsync(UM.LockFd);
}
