// The locked ids of a user dictionary (see idlocks.h for the file's layout).
#include "toolkit/idlocks.h"

#include <cstdlib>

#include "os/os.h"
#include "os/wholefile.h"
#include "toolkit/userrec.h"

namespace {

std::string Trimmed(const std::string& key) {
  const size_t end = key.find_last_not_of(' ');
  return end == std::string::npos ? "" : key.substr(0, end + 1);
}

bool PlainId(const std::string& id) {
  if (id.empty() || id.size() > static_cast<size_t>(kUserKeyLength) || id.back() == ' ') return false;
  for (unsigned char c : id)
    if (c < 32 || c > 126 || (c >= 'a' && c <= 'z')) return false;
  return true;
}

bool PlainReason(const std::string& r) {
  if (r.size() > kLockReasonBytes) return false;
  for (unsigned char c : r)
    if (c < 32 || c == 127) return false;
  return true;
}

// One line into lock; false when it is not a lock.
bool ParseLine(const std::string& line, IdLock& lock) {
  const size_t a = line.find('\t');
  const size_t b = a == std::string::npos ? a : line.find('\t', a + 1);
  if (b == std::string::npos) return false;
  lock.Id = line.substr(0, a);
  const std::string until = line.substr(a + 1, b - a - 1);
  lock.Reason = line.substr(b + 1);
  if (!PlainId(lock.Id) || !PlainReason(lock.Reason)) return false;
  if (until == "-") {
    lock.Until = 0;
    return true;
  }
  if (until.empty() || until.size() > 12 || until.find_first_not_of("0123456789") != std::string::npos) return false;
  lock.Until = std::atoll(until.c_str());
  return lock.Until > 0;
}

// Far above any real list (a line is at most about a hundred bytes).
constexpr size_t kMaxLockListBytes = 64u << 20;

}  // namespace

int ReadIdLocks(std::vector<IdLock>& locks, std::string& why) {
  locks.clear();
  if (!os::file_exists(kIdLockFile) && !os::other_file_exists(kIdLockFile)) return 0;
  std::string text;
  // A regular file only, never waited on (a pipe under the name would hold every log-in up),
  // and of a size no real list reaches.
  why = os::read_whole_file(os::resolve_name(kIdLockFile), kMaxLockListBytes, text);
  if (!why.empty()) return 5;
  size_t at = 0;
  for (int n = 1; at < text.size(); ++n) {
    const size_t end = text.find('\n', at);
    if (end == std::string::npos) {
      why = "line " + std::to_string(n) + ": no line end (the file is cut short)";
      return 1;
    }
    IdLock lock;
    if (!ParseLine(text.substr(at, end - at), lock)) {
      why = "line " + std::to_string(n) + ": not an id, an end and a reason split by tabs";
      return 1;
    }
    if (FindIdLock(locks, lock.Id) != nullptr) {
      why = "line " + std::to_string(n) + ": the id " + lock.Id + " is there twice";
      return 1;
    }
    locks.push_back(lock);
    at = end + 1;
  }
  return 0;
}

int WriteIdLocks(const std::vector<IdLock>& locks) {
  if (locks.empty()) {
    if (!os::file_exists(kIdLockFile)) return 0;
    const int rc = os::remove_file(kIdLockFile);
    return rc != 0 ? rc : os::sync_dir(".");
  }
  std::string text;
  for (const IdLock& l : locks)
    text += l.Id + "\t" + (l.Until == 0 ? std::string("-") : std::to_string(l.Until)) + "\t" + l.Reason + "\n";
  // A first list is as readable as the dictionary: the menu users' log-ins read it.
  return os::write_file_replacing(kIdLockFile, text, kUserDataFile);
}

const IdLock* FindIdLock(const std::vector<IdLock>& locks, const std::string& key) {
  const std::string id = Trimmed(key);
  for (const IdLock& l : locks)
    if (l.Id == id) return &l;
  return nullptr;
}

bool LockInForce(const IdLock& lock, long long now) { return lock.Until == 0 || now < lock.Until; }

const char* LockRefusal(const std::string& key) {
  std::vector<IdLock> locks;
  std::string why;
  if (ReadIdLocks(locks, why) != 0) return "lock_list_unreadable";
  const IdLock* l = FindIdLock(locks, key);
  return l != nullptr && LockInForce(*l, os::unix_seconds()) ? "locked" : nullptr;
}

int EndIdLocks(const std::vector<std::string>& keys) {
  std::vector<IdLock> locks;
  std::string why;
  // A damaged list is left as it is for its administrator to see (menuctl users list says why).
  if (ReadIdLocks(locks, why) != 0 || locks.empty()) return 0;
  const size_t had = locks.size();
  for (const std::string& k : keys) {
    const std::string id = Trimmed(k);
    for (size_t i = 0; i < locks.size(); ++i)
      if (locks[i].Id == id) {
        locks.erase(locks.begin() + static_cast<long>(i));
        break;
      }
  }
  return locks.size() == had ? 0 : WriteIdLocks(locks);
}
