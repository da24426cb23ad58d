// The user dictionary as every menuctl users command opens it: in its directory, under
// usermaint's lock, its two files opened for reading or for changes (and made when the command
// adds to a directory that has none); a refusal because the lock is held names who holds it.
#include <cstdio>

#include "os/account.h"
#include "os/os.h"
#include "os/process.h"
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

// The holder of the dictionary's lock: an administrator asks who to go and see.
std::string LockHolder(const std::string& dir) {
  os::LockHolder h;
  if (!os::lock_holder(dir, h)) return "";
  std::string who = "pid " + std::to_string(h.pid);
  if (h.uid_known) {
    const os::Account pw = os::account_of(h.uid);
    who = "account " + (pw.found ? pw.name : std::to_string(h.uid)) + ", " + who;
  }
  return who;
}

int OpenDictionary(const std::string& dir, Dictionary& d, DictUse use) {
  const char* tail = use == DictUse::kRead ? "" : "; nothing changed";
  const bool write = use == DictUse::kWrite || use == DictUse::kCreate;
  if (!EnterDir(dir)) return kFailed;
  if (write) WarnRootInOthersDir(".");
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
  // As usermaint: only a regular file or a link to one is a dictionary file.
  for (const char* name : {kUserDataFile, kUserIndexFile}) {
    if (os::other_file_exists(name)) {
      std::fprintf(stderr, "menuctl: %s is not a regular file or a link to one%s\n", name, tail);
      return kFailed;
    }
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
  // A change replaces the index: refused here, before anything is changed, when the new one
  // could not keep the owner and group of the old.
  if (write && os::check_owner_can_be_kept(kUserIndexFile) != 0) {
    std::fprintf(stderr, "menuctl: %s: %s%s\n", kUserIndexFile, os::noted_reason().c_str(), tail);
    return kFailed;
  }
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
