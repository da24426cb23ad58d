// menuctl users add, set, delete, show and list: one user at a time, through the same durable
// change, lock and audit lines as the import and usermaint.
#include <algorithm>
#include <cstdio>

#include "keyed/keyed.h"
#include "menuctl/menuctl.h"
#include "userdict/userdict.h"

namespace menuctl {

// Each command checks what was typed before it opens the dictionary, so a bad argument ends in
// kBadArgs with no file touched. Add, set and delete then look up the user by key, tell the
// change, and hand it to Apply, which makes it, audits it and closes the dictionary; a dry run
// returns just before Apply. Show and list only read, and print through PrintTable together with
// the locks in force. FindKey and NextKey report through the shared AccessOK, which has to be
// tested before the ref they give is used.
bool TypedId(const std::string& id, std::string& key) {
  std::string why;
  if (CheckUserId(id, key, why)) return true;
  BadArgument(why);
  return false;
}

namespace {

// Applies the typed fields to r; false (told) when one is not allowed.
bool TypedFields(const UserFields& f, UserRecord& r) {
  std::string why;
  // A field that was not given leaves r as it is, so the same call can fill a new record or lay
  // the typed fields over a stored one.
  if (f.Name && !CheckUserName(*f.Name, r.UserName, why)) {
    BadArgument("--name: " + why);
    return false;
  }
  if (f.Level && !CheckUserLevel(*f.Level, r.SecurityLevel, why)) {
    BadArgument("--level: " + why);
    return false;
  }
  return true;
}

// The user of this key in the open dictionary; false when there is none.
bool Find(Dictionary& d, const std::string& key, int32_t& ref, UserRecord& r) {
  // Without an open index no id is found, and UserAdd goes on as for a new user.
  if (!d.IndexOpen) return false;
  std::string k = key;
  FindKey(d.Index, ref, k);
  if (!AccessOK) return false;
  uint8_t buf[kUserRecordSize];
  GetRec(d.Users, ref, buf);
  UnpackUserRecord(buf, r);
  return true;
}

int NoSuchUser(const std::string& key) {
  std::fprintf(stderr, "menuctl: there is no user %s\n", ShownId(key).c_str());
  return kFailed;
}

// Opens the dictionary of dir for use and finds the existing user of key in it; kOk, or the
// refusal (told).
int OpenUser(const std::string& dir, DictUse use, const std::string& key, Dictionary& d, int32_t& ref,
             UserRecord& r) {
  const int rc = OpenDictionary(dir, d, use);
  if (rc != kOk) return rc;
  return Find(d, key, ref, r) ? kOk : NoSuchUser(key);
}

int Apply(Dictionary& d, UserChange c, ChangeReport& report) {
  int rc = MakeDictionary(d);
  if (rc != kOk) return rc;
  // The audit line is written from the element that ApplyUserChanges worked on, and only after it
  // returns, so it never precedes the change it records.
  std::vector<UserChange> one{c};
  ApplyUserChanges(UserDict{d.Users, d.Index, d.IndexOpen}, one);
  AuditUser(one[0]);
  CloseDictionary(d);
  // Without --json the caller has already told the change, so only the JSON document is left to
  // end.
  return report.Json ? ReportEnd(report, "", kOk) : kOk;
}

ChangeReport ReportFor(const ChangeOptions& how) {
  ChangeReport r;
  r.Json = how.Json;
  r.DryRun = how.DryRun;
  return r;
}

// A refusal of the command's arguments or of its user, told, and in the document with --json.
int Refused(ChangeReport& report, const std::string& key, const std::string& why, int rc) {
  ReportRefusal(report, 0, key, why);
  return report.Json ? ReportEnd(report, "", rc) : rc;
}

// A locked user's row ends in the lock, after the name's 30 columns.
void PrintTable(const std::vector<std::pair<std::string, UserRecord>>& users, const Locks& locks) {
  std::string out = "ID       LEVEL  NAME\n";
  char line[32];
  for (const auto& [key, u] : users) {
    std::snprintf(line, sizeof line, "%-8s %5d  ", ShownId(key).c_str(), u.SecurityLevel);
    out += line + ShownName(u.UserName);
    if (const IdLock* l = locks.InForce(key)) {
      // The min keeps the unsigned subtraction from wrapping: a name of 12 bytes gets 18 blanks,
      // one of 30 or more gets none.
      out += std::string(30 - std::min<size_t>(30, ShownName(u.UserName).size()), ' ') + "  locked";
      if (l->Until != 0) out += " until " + ShownTime(l->Until);
      if (!l->Reason.empty()) out += ": " + l->Reason;
    }
    out += "\n";
  }
  std::fwrite(out.data(), 1, out.size(), stdout);
}

}  // namespace

int UserAdd(const std::string& dir, const std::string& id, const UserFields& f, const ChangeOptions& how) {
  ChangeReport report = ReportFor(how);
  UserRecord r;
  if (!TypedId(id, r.UserId)) return kBadArgs;
  // Without --name the user is stored with this blank name, since TypedFields writes only what was
  // given.
  r.UserName.assign(30, ' ');
  if (!TypedFields(f, r)) return kBadArgs;
  Dictionary d;
  // An add may be the first user of a dictionary, hence kCreate; set and delete need an existing
  // user and open with kWrite.
  int rc = OpenDictionary(dir, d, how.DryRun ? DictUse::kReadForChange : DictUse::kCreate);
  if (rc != kOk) return rc;
  int32_t ref = 0;
  UserRecord old;
  if (Find(d, r.UserId, ref, old))
    return Refused(report, r.UserId, "the user " + ShownId(r.UserId) + " exists already; nothing changed", kFailed);
  ReportAdd(report, r.UserId, r.UserName, r.SecurityLevel);
  // Flushed before the change is made, so that the telling is out even if Apply then fails.
  std::fflush(stdout);
  if (how.DryRun) return report.Json ? ReportEnd(report, "", kOk) : kOk;
  // The 0 stands where set and delete pass the record's ref; a new user has none yet.
  return Apply(d, {UserChange::kAdd, r, 0}, report);
}

int UserSet(const std::string& dir, const std::string& id, const UserFields& f, const ChangeOptions& how) {
  ChangeReport report = ReportFor(how);
  std::string key;
  if (!TypedId(id, key)) return kBadArgs;
  if (!f.Name && !f.Level) return BadArgument("users set: give --name, --level or both");
  // The probe is thrown away: it only lets bad fields be refused before the dictionary is opened.
  UserRecord probe;
  if (!TypedFields(f, probe)) return kBadArgs;
  Dictionary d;
  int32_t ref = 0;
  UserRecord old;
  const int rc = OpenUser(dir, how.DryRun ? DictUse::kRead : DictUse::kWrite, key, d, ref, old);
  if (rc != kOk) return rc;
  UserRecord r = old;
  // The result needs no test, as the same fields have just passed on the probe.
  TypedFields(f, r);
  // Setting level 5 on a user already at level 5 ends here, with no write and no audit line.
  if (old.UserName == r.UserName && old.SecurityLevel == r.SecurityLevel) {
    report.Unchanged = 1;
    if (!how.Json) std::printf("%s unchanged\n", ShownId(key).c_str());
    return report.Json ? ReportEnd(report, "", kOk) : kOk;
  }
  ReportChange(report, key, old, r.UserName, r.SecurityLevel);
  std::fflush(stdout);
  if (how.DryRun) return report.Json ? ReportEnd(report, "", kOk) : kOk;
  return Apply(d, {UserChange::kChange, r, ref, old.SecurityLevel, old.UserName}, report);
}

int UserDelete(const std::string& dir, const std::string& id, const ChangeOptions& how) {
  ChangeReport report = ReportFor(how);
  std::string key;
  if (!TypedId(id, key)) return kBadArgs;
  Dictionary d;
  int32_t ref = 0;
  UserRecord old;
  const int rc = OpenUser(dir, how.DryRun ? DictUse::kRead : DictUse::kWrite, key, d, ref, old);
  if (rc != kOk) return rc;
  // The id stored in a record can differ from its key, so the deletion carries the key it was
  // found by.
  old.UserId = key;
  ReportDelete(report, key);
  std::fflush(stdout);
  if (how.DryRun) return report.Json ? ReportEnd(report, "", kOk) : kOk;
  return Apply(d, {UserChange::kDelete, old, ref}, report);
}

int UserShow(const std::string& dir, const std::string& id, const OutputOptions& out) {
  std::string key;
  if (!TypedId(id, key)) return kBadArgs;
  Dictionary d;
  int32_t ref = 0;
  UserRecord u;
  int rc = OpenUser(dir, DictUse::kRead, key, d, ref, u);
  if (rc != kOk) return rc;
  Locks locks;
  rc = ReadLocks(locks);
  // The locks are read before this close, so user and lock are seen in one state; rc is tested
  // after it, so that a failed read closes the dictionary too.
  CloseDictionary(d);
  if (rc != kOk) return rc;
  if (out.Json)
    std::printf("%s\n", UserJson(key, u, locks).c_str());
  else
    PrintTable({{key, u}}, locks);
  return std::fflush(stdout) == 0 ? kOk : kRunTime;
}

int UsersList(const std::string& dir, const OutputOptions& out) {
  if (out.Json) return UsersExport(dir, out);
  Dictionary d;
  Locks locks;
  const int rc = OpenDictionaryAndLocks(dir, d, DictUse::kRead, locks);
  if (rc != kOk) return rc;
  std::vector<std::pair<std::string, UserRecord>> users;
  int32_t ref = 0;
  std::string key;
  uint8_t buf[kUserRecordSize];
  for (NextKey(d.Index, ref, key); AccessOK; NextKey(d.Index, ref, key)) {
    GetRec(d.Users, ref, buf);
    UserRecord u;
    UnpackUserRecord(buf, u);
    users.emplace_back(key, u);
  }
  // The rows are held in memory and printed after the close, so slow output does not keep the
  // dictionary open.
  CloseDictionary(d);
  PrintTable(users, locks);
  return std::fflush(stdout) == 0 ? kOk : kRunTime;
}

}  // namespace menuctl
