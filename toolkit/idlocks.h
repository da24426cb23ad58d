// The locked ids of a user dictionary: USERDTY.LCK beside USERDTY.DAT and USERDTY.IDX, whose
// format does not change for it. A locked id is refused at the log-in as an unknown one is.
//
// On disk, text with one lock a line ending in LF, three fields split by a tab:
//   ID <TAB> UNTIL <TAB> REASON
// ID is the id as stored without its trailing blanks (upper case, printable ASCII, at most 8
// characters); UNTIL is "-" for a lock without end, else the seconds since 1970-01-01 UTC at
// which it ends; REASON is the administrator's text (UTF-8, no control character, may be
// empty). Written whole, as every dictionary file, under the dictionary's lock: a fresh file
// synced and renamed over the old one; a list that becomes empty removes the file.
#pragma once

#include <string>
#include <vector>

constexpr const char* kIdLockFile = "USERDTY.LCK";
constexpr size_t kLockReasonBytes = 200;

struct IdLock {
  std::string Id;        // as stored, trailing blanks trimmed
  long long Until = 0;   // 0: no end
  std::string Reason;
};

// 0 and the list (empty without a file); 1 with why ("line N: ...") for a damaged file; 5 with
// why when the file cannot be read (the system's reason, not a regular file, too large).
int ReadIdLocks(std::vector<IdLock>& locks, std::string& why);
// Writes the list (no file when it is empty); 0 or the DOS number of the failing step.
int WriteIdLocks(const std::vector<IdLock>& locks);
// The lock of the id whose key (as stored, blank-padded) is given; null when there is none.
const IdLock* FindIdLock(const std::vector<IdLock>& locks, const std::string& key);
// Whether the lock keeps its id out at the time given (seconds since 1970-01-01 UTC).
bool LockInForce(const IdLock& lock, long long now);
// Why a log-in with this key is refused for a lock at this moment, as the audit line's reason:
// "locked", or "lock_list_unreadable" for a damaged or unreadable list, which refuses every id
// (an administrator who locked someone out is not overruled by a broken file); null when the
// id is not locked.
const char* LockRefusal(const std::string& key);
// A delete ends the locks of its ids (keys as stored); 0 or the DOS number of the write.
int EndIdLocks(const std::vector<std::string>& keys);
