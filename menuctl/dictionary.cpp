// The user dictionary as every menuctl users command opens it: in its directory, under
// usermaint's lock, its two files opened for reading or for changes (and made when the command
// adds to a directory that has none); a refusal because the lock is held names who holds it.
#include <pwd.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "os/os.h"
#include "keyed/keyed.h"
#include "menuctl/menuctl.h"

namespace menuctl {

namespace {

bool EnterDir(const std::string& dir) {
  if (dir.empty()) return true;
  const std::string why = os::change_dir(dir);
  if (why.empty()) return true;
  std::fprintf(stderr, "menuctl: %s: %s\n", dir.c_str(), why.c_str());
  return false;
}

}  // namespace

// /proc/locks has one line per lock: "N: FLOCK  ADVISORY  WRITE PID MAJ:MIN:INODE START END"; the
// holder of the dictionary's lock is the process whose flock is on this directory's inode (the
// lock itself says nothing of its holder, and an administrator asks who to go and see).
std::string LockHolder(const std::string& dir) {
  struct stat st;
  if (stat(dir.c_str(), &st) != 0) return "";
  std::ifstream in("/proc/locks");
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream f(line);
    std::string n, kind, advisory, mode, pid, where;
    if (!(f >> n >> kind)) continue;
    if (kind == "->") f >> kind;  // a waiter, listed under the holder
    if (!(f >> advisory >> mode >> pid >> where) || kind != "FLOCK") continue;
    unsigned maj = 0, min = 0;
    unsigned long long ino = 0;
    if (std::sscanf(where.c_str(), "%x:%x:%llu", &maj, &min, &ino) != 3) continue;
    if (ino != st.st_ino || makedev(maj, min) != st.st_dev) continue;
    std::string who = "pid " + pid;
    struct stat ps;
    if (stat(("/proc/" + pid).c_str(), &ps) == 0) {
      const struct passwd* pw = getpwuid(ps.st_uid);
      who = "account " + (pw != nullptr ? std::string(pw->pw_name) : std::to_string(ps.st_uid)) + ", " + who;
    }
    return who;
  }
  return "";
}

int OpenDictionary(const std::string& dir, Dictionary& d, DictUse use) {
  const char* tail = use == DictUse::kRead ? "" : "; nothing changed";
  if (!EnterDir(dir)) return kFailed;
  bool locked = LockDictionaryDir(d.Lock);
  // Held by usermaint, the dictionary is still read between two of its changes.
  if (!locked && use == DictUse::kRead && os::file_exists(kUserDataFile) && os::file_exists(kUserIndexFile))
    locked = LockForReading(d.Lock);
  if (!locked) {
    const std::string who = LockHolder(".");
    std::fprintf(stderr, "menuctl: the user dictionary is in use by usermaint or another menuctl%s%s\n",
                 who.empty() ? "" : (" (" + who + ")").c_str(), tail);
    return kFailed;
  }
  const bool haveData = os::file_exists(kUserDataFile), haveIndex = os::file_exists(kUserIndexFile);
  if (haveData != haveIndex) {
    std::fprintf(stderr, "menuctl: %s is missing (usermaint rebuilds a missing index)%s\n",
                 haveData ? kUserIndexFile : kUserDataFile, tail);
    return kFailed;
  }
  if (!haveData) {
    if (use == DictUse::kRead || use == DictUse::kWrite) {
      std::fprintf(stderr, "menuctl: no user dictionary here (%s and %s)\n", kUserDataFile, kUserIndexFile);
      return kFailed;
    }
    return kOk;
  }
  const bool write = use == DictUse::kWrite || use == DictUse::kCreate;
  // A scratch index left by an interrupted change never replaced the real one.
  if (write) os::remove_file(kScratchIndex);
  if (write)
    OpenFile(d.Users, kUserDataFile, kUserRecordSize);
  else
    OpenFileRead(d.Users, kUserDataFile, kUserRecordSize);
  if (!AccessOK) {
    std::fprintf(stderr, "menuctl: cannot open %s (%s)\n", kUserDataFile, ErrorName(AccessError).c_str());
    return kFailed;
  }
  d.DataOpen = true;
  if (write)
    OpenIndex(d.Index, kUserIndexFile, kUserKeyLength, kUserDuplicates);
  else
    OpenIndexRead(d.Index, kUserIndexFile, kUserKeyLength, kUserDuplicates);
  if (!AccessOK) {
    std::fprintf(stderr, "menuctl: cannot open %s (%s)\n", kUserIndexFile, ErrorName(AccessError).c_str());
    return kFailed;
  }
  d.IndexOpen = true;
  return kOk;
}

int MakeDictionary(Dictionary& d) {
  if (d.DataOpen) return kOk;
  MakeFile(d.Users, kUserDataFile, kUserRecordSize);
  if (!AccessOK) {
    std::fprintf(stderr, "menuctl: cannot create %s (%s)\n", kUserDataFile, ErrorName(AccessError).c_str());
    return kRunTime;
  }
  FlushFile(d.Users);
  d.DataOpen = true;
  MakeIndex(d.Index, kUserIndexFile, kUserKeyLength, kUserDuplicates);
  FlushIndex(d.Index);
  SyncDictionaryDir();
  d.IndexOpen = true;
  return kOk;
}

void CloseDictionary(Dictionary& d) {
  if (d.IndexOpen) CloseIndex(d.Index);
  if (d.DataOpen) CloseFile(d.Users);
  d.IndexOpen = d.DataOpen = false;
}

}  // namespace menuctl
