// The dictionary lock: two administrators at once would each keep their own header and page
// buffer and corrupt the files, so usermaint holds an exclusive lock on the directory that
// holds the dictionary for its whole run. The lock goes with the process.
#include "console/os.h"
#include "usermaint/usermaint.h"

bool LOCK_DICTIONARY() {
  // A directory that cannot be opened has nothing to lock on: the opens that follow will say
  // what is wrong.
  return os::lock_dir(UM.Lock, ".") != 33;
}
