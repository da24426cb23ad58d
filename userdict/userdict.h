// The user dictionary's changes, made the one way both usermaint and menuctl make them: under
// the dictionary lock, each change durable when it returns, and a process killed at any moment
// leaving USERDTY.DAT and USERDTY.IDX sound.
//
// A dictionary is used through its two open handles, under the lock of its directory; the index
// handle is closed and reopened by every change of the index (IndexOpen says whether it is
// open, for exit procedures that close it).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "keyed/keyed.h"
#include "toolkit/userrec.h"

// The scratch name under which a new index is built before it replaces USERDTY.IDX.
constexpr const char* kScratchIndex = "USERDTY.TMP";
// Bytes per page of the user index.
constexpr int kUserIndexPageBytes = IndexRecordLength(kUserKeyLength);

struct UserDict {
  RecordFile& Users;
  KeyIndex& Index;
  bool& IndexOpen;
};

// Takes the exclusive lock on the current directory, which holds the dictionary, into lock
// (kept to the end of the process). False when another process holds it; true also when the
// directory cannot be opened (the opens that follow say what is wrong).
bool LockDictionaryDir(os::DirLock& lock);
// The change lock, a flock on USERDTY.DAT: every change below holds it exclusively while it
// writes, so that a reader that holds it shared (menuctl users export while usermaint runs,
// which holds the directory's lock for its whole run) sees the files between two changes, never
// in the middle of one. False when the data file cannot be opened.
bool LockForReading(os::DirLock& lock);
// Makes files just made in the dictionary's directory durable there.
void SyncDictionaryDir();

// Saves rec: rewrites record ref in place when existing, else adds it (ref := its record) and
// its key.
void SaveUserDurably(UserDict d, bool existing, int32_t& ref, UserRecord& rec);
// Deletes the user with this key (as stored: upper case, 8 characters). False when not found.
bool DeleteUserDurably(UserDict d, const std::string& userKey);

// The change lock (see LockForReading) for as long as the object lives: a batch made a piece at
// a time holds it from its first write to its last.
struct UserChangeLock {
  os::DirLock Lock;
  UserChangeLock();
  ~UserChangeLock();
  UserChangeLock(const UserChangeLock&) = delete;
  UserChangeLock& operator=(const UserChangeLock&) = delete;
};
// Adds and removes keys through one copy of the index, which is committed and then replaces
// USERDTY.IDX by a rename: edit makes the changes in the copy (AddKey, DeleteKey), in the order
// that gives the index its shape. Under the change lock.
void ChangeUserIndex(UserDict d, const std::function<void(KeyIndex& copy)>& edit);

// One change of a batch. For a change and a delete Ref is the user's record.
struct UserChange {
  enum Kind { kAdd, kChange, kDelete } What;
  UserRecord Record;
  int32_t Ref = 0;
  int OldLevel = -1;  // a change's level before it, for the audit trail
  std::string OldName{};  // and its name before it
};
// Makes a whole batch durable with a few commits instead of some per change: the changed
// records in place, then the added records, one commit of the data file; then every key added
// and removed in one copy of the index, committed and renamed over USERDTY.IDX; then the deleted
// records freed, one commit. Killed at any moment, the files are sound and hold the changes of
// a prefix of that order (changes, adds, deletes).
void ApplyUserChanges(UserDict d, std::vector<UserChange>& changes);
// The locks of deleted users end with them (toolkit/idlocks.h); a failed write of the lock
// list is a run-time error. Every delete above calls it; a batch of deletes made otherwise too.
void EndLocksOfDeleted(const std::vector<std::string>& keys);
