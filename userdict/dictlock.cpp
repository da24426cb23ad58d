// The dictionary lock: two administrators at once would each keep their own header and page
// buffer and corrupt the files, so the programs that change the dictionary hold an exclusive
// lock on the directory that holds it for their whole run. The lock goes with the process.
#include "os/os.h"
#include "userdict/userdict.h"

bool LockDictionaryDir(os::DirLock& lock) { return os::lock_dir(lock, ".") != 33; }

void SyncDictionaryDir() { os::sync_dir("."); }

bool LockForReading(os::DirLock& lock) { return os::lock_file_wait(lock, kUserDataFile, false) == 0; }
