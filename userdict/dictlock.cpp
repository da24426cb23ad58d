// The dictionary lock: two administrators at once would each keep their own header and page
// buffer and corrupt the files, so the programs that change the dictionary hold an exclusive
// advisory lock (flock) on the directory that holds it for their whole run. The lock goes with
// the process.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "userdict/userdict.h"

bool LockDictionaryDir(int& lockFd) {
  if (lockFd >= 0) return true;
  int fd = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return true;
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    close(fd);
    return false;
  }
  lockFd = fd;
  return true;
}

void SyncDictionaryDir(int lockFd) {
  if (lockFd >= 0) fsync(lockFd);
}
