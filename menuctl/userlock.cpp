// menuctl users lock and unlock: an id kept out of the log-in (as if it were unknown) without
// deleting its user, for a while or until lifted. The list lives beside the dictionary, whose
// files keep their format; it is changed under the dictionary's lock, whole and durably.
#include <cstdio>

#include "keyed/keyed.h"
#include "menuctl/menuctl.h"
#include "os/os.h"
#include "toolkit/audit.h"
#include "toolkit/screen.h"

namespace menuctl {

namespace {

// "YYYY-MM-DD" (the start of that day) or "YYYY-MM-DD HH:MM" (a T for the blank too), local
// time; false for anything else or a day that does not exist.
bool ParseUntil(const std::string& text, long long& seconds) {
  os::DateTime t{};
  char sep = 0;
  int used = 0;
  const int got = std::sscanf(text.c_str(), "%4d-%2d-%2d%n%c%2d:%2d%n", &t.year, &t.month, &t.day, &used, &sep,
                              &t.hour, &t.minute, &used);
  const bool dateOnly = got == 3 && text.size() == 10;
  const bool dateTime = got == 6 && (sep == ' ' || sep == 'T') && static_cast<size_t>(used) == text.size() &&
                        text.size() == 16;
  if (!dateOnly && !dateTime) return false;
  if (dateOnly) t.hour = t.minute = 0;
  if (t.hour > 23 || t.minute > 59) return false;
  return os::seconds_of_local(t, seconds);
}

// The list written, or the failure told: kOk, kFailed when refused (a group this account may not
// give), kRunTime when a write failed.
int SaveLocks(const std::vector<IdLock>& locks) {
  const int rc = WriteIdLocks(locks);
  if (rc == 0) return kOk;
  std::fprintf(stderr, "menuctl: %s: %s; nothing changed\n", kIdLockFile, os::noted_reason().c_str());
  return rc == 5 ? kFailed : kRunTime;
}

// The locks in force but that of id: what a change of id's lock starts from.
std::vector<IdLock> OthersInForce(const Locks& locks, const std::string& id) {
  std::vector<IdLock> next;
  for (const IdLock& l : locks.List)
    if (l.Id != id && LockInForce(l, locks.Now)) next.push_back(l);
  return next;
}

void AuditLock(const char* event, const IdLock& l) {
  std::vector<audit::Field> f{{"by", audit::account()}, {"id", l.Id}};
  if (l.Until != 0) f.push_back({"until", std::to_string(l.Until)});
  audit::log(audit::Facility::User, event, f);
}

}  // namespace

const IdLock* Locks::InForce(const std::string& key) const {
  const IdLock* l = FindIdLock(List, key);
  return l != nullptr && LockInForce(*l, Now) ? l : nullptr;
}

int ReadLocks(Locks& locks) {
  locks.Now = os::unix_seconds();
  std::string why;
  const int rc = ReadIdLocks(locks.List, why);
  if (rc == 0) return kOk;
  std::fprintf(stderr, "menuctl: %s: %s (menuexec refuses every id while it is so)\n", kIdLockFile, why.c_str());
  return kFailed;
}

int OpenDictionaryAndLocks(const std::string& dir, Dictionary& d, DictUse use, Locks& locks) {
  const int rc = OpenDictionary(dir, d, use);
  return rc != kOk ? rc : ReadLocks(locks);
}

std::string ShownTime(long long seconds) {
  const os::DateTime t = os::local_of_seconds(seconds);
  char s[32];
  std::snprintf(s, sizeof s, "%04d-%02d-%02d %02d:%02d", t.year, t.month, t.day, t.hour, t.minute);
  return s;
}

int UserLock(const std::string& dir, const std::string& id, const LockFields& f) {
  std::string key, why;
  if (!TypedId(id, key)) return kBadArgs;
  IdLock lock;
  lock.Id = RTRIM(key);
  if (f.Until) {
    if (!ParseUntil(*f.Until, lock.Until))
      return BadArgument("--until \"" + *f.Until + "\" is not a date YYYY-MM-DD or a time YYYY-MM-DD HH:MM");
    if (lock.Until <= os::unix_seconds())
      return BadArgument("--until " + *f.Until + " is past: the lock would end before it began; nothing changed");
  }
  if (f.Reason) {
    lock.Reason = *f.Reason;
    std::string bytes;
    bool control = false;
    for (unsigned char c : lock.Reason) control = control || c < 32 || c == 127;
    if (control || lock.Reason.size() > kLockReasonBytes || !Utf8ToBytes(lock.Reason, bytes, why))
      return BadArgument("--reason takes at most " + std::to_string(kLockReasonBytes) +
                         " bytes of text on one line, without control characters");
  }
  Dictionary d;
  Locks locks;
  int rc = OpenDictionaryAndLocks(dir, d, DictUse::kWrite, locks);
  if (rc != kOk) return rc;
  std::string probe = key;
  int32_t ref = 0;
  FindKey(d.Index, ref, probe);
  if (!AccessOK) {
    std::fprintf(stderr, "menuctl: there is no user %s\n", ShownId(key).c_str());
    return kFailed;
  }
  // Expired locks are dropped on the way: the list holds what keeps someone out.
  std::vector<IdLock> next = OthersInForce(locks, lock.Id);
  next.push_back(lock);
  if ((rc = SaveLocks(next)) != kOk) return rc;
  AuditLock("user_locked", lock);
  std::printf("locked %s%s%s\n", ShownId(key).c_str(),
              lock.Until != 0 ? (" until " + ShownTime(lock.Until)).c_str() : "",
              lock.Reason.empty() ? "" : (": " + lock.Reason).c_str());
  CloseDictionary(d);
  return std::fflush(stdout) == 0 ? kOk : kRunTime;
}

int UserUnlock(const std::string& dir, const std::string& id) {
  std::string key;
  if (!TypedId(id, key)) return kBadArgs;
  Dictionary d;
  Locks locks;
  int rc = OpenDictionaryAndLocks(dir, d, DictUse::kWrite, locks);
  if (rc != kOk) return rc;
  const IdLock* had = locks.InForce(key);
  const std::vector<IdLock> next = OthersInForce(locks, RTRIM(key));
  if (next.size() != locks.List.size() && (rc = SaveLocks(next)) != kOk) return rc;
  CloseDictionary(d);
  // Lifting a lock that is not there is no mistake: a script may make sure of it.
  if (had == nullptr) {
    std::printf("%s is not locked\n", ShownId(key).c_str());
  } else {
    IdLock gone;
    gone.Id = RTRIM(key);
    AuditLock("user_unlocked", gone);
    std::printf("unlocked %s\n", ShownId(key).c_str());
  }
  return std::fflush(stdout) == 0 ? kOk : kRunTime;
}

}  // namespace menuctl
