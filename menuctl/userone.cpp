// menuctl users add, set, delete, show and list: one user at a time, through the same durable
// change, lock and audit lines as the import and usermaint.
#include <cstdio>

#include "keyed/keyed.h"
#include "menuctl/menuctl.h"
#include "userdict/userdict.h"

namespace menuctl {

namespace {

// The typed id as stored, or a bad-argument refusal.
bool TypedId(const std::string& id, std::string& key) {
  std::string why;
  if (CheckUserId(id, key, why)) return true;
  std::fprintf(stderr, "menuctl: %s\n", why.c_str());
  return false;
}

// Applies the typed fields to r; false (told) when one is not allowed.
bool TypedFields(const UserFields& f, UserRecord& r) {
  std::string why;
  if (f.Name && !CheckUserName(*f.Name, r.UserName, why)) {
    std::fprintf(stderr, "menuctl: %s\n", why.c_str());
    return false;
  }
  if (f.Level) {
    if (*f.Level < 0 || *f.Level > 255) {
      std::fprintf(stderr, "menuctl: the level %d is not a number from 0 to 255\n", *f.Level);
      return false;
    }
    r.SecurityLevel = static_cast<uint8_t>(*f.Level);
  }
  return true;
}

// The user of this key in the open dictionary; false when there is none.
bool Find(Dictionary& d, const std::string& key, int32_t& ref, UserRecord& r) {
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

int Apply(Dictionary& d, UserChange c) {
  int rc = MakeDictionary(d);
  if (rc != kOk) return rc;
  std::vector<UserChange> one{c};
  ApplyUserChanges(UserDict{d.Users, d.Index, d.IndexOpen}, one);
  AuditUser(one[0]);
  CloseDictionary(d);
  return kOk;
}

void PrintTable(const std::vector<std::pair<std::string, UserRecord>>& users) {
  std::string out = "ID       LEVEL  NAME\n";
  char line[32];
  for (const auto& [key, u] : users) {
    std::snprintf(line, sizeof line, "%-8s %5d  ", ShownId(key).c_str(), u.SecurityLevel);
    out += line + ShownName(u.UserName) + "\n";
  }
  std::fwrite(out.data(), 1, out.size(), stdout);
}

}  // namespace

int UserAdd(const std::string& dir, const std::string& id, const UserFields& f, bool dryRun) {
  UserRecord r;
  if (!TypedId(id, r.UserId)) return kBadArgs;
  r.UserName.assign(30, ' ');
  if (!TypedFields(f, r)) return kBadArgs;
  Dictionary d;
  int rc = OpenDictionary(dir, d, dryRun ? DictUse::kReadForChange : DictUse::kCreate);
  if (rc != kOk) return rc;
  int32_t ref = 0;
  UserRecord old;
  if (Find(d, r.UserId, ref, old)) {
    std::fprintf(stderr, "menuctl: the user %s exists already; nothing changed\n", ShownId(r.UserId).c_str());
    return kFailed;
  }
  std::printf("%s %s, %s, level %d\n", dryRun ? "would add" : "added", ShownId(r.UserId).c_str(),
              ShownName(r.UserName).c_str(), r.SecurityLevel);
  std::fflush(stdout);
  return dryRun ? kOk : Apply(d, {UserChange::kAdd, r, 0});
}

int UserSet(const std::string& dir, const std::string& id, const UserFields& f, bool dryRun) {
  std::string key;
  if (!TypedId(id, key)) return kBadArgs;
  if (!f.Name && !f.Level) {
    std::fprintf(stderr, "menuctl: users set: give --name, --level or both\n");
    return kBadArgs;
  }
  UserRecord probe;
  if (!TypedFields(f, probe)) return kBadArgs;
  Dictionary d;
  int32_t ref = 0;
  UserRecord old;
  const int rc = OpenUser(dir, dryRun ? DictUse::kRead : DictUse::kWrite, key, d, ref, old);
  if (rc != kOk) return rc;
  UserRecord r = old;
  TypedFields(f, r);
  std::string what;
  if (old.UserName != r.UserName) what += ", name " + ShownName(old.UserName) + " -> " + ShownName(r.UserName);
  if (old.SecurityLevel != r.SecurityLevel)
    what += ", level " + std::to_string(old.SecurityLevel) + " -> " + std::to_string(r.SecurityLevel);
  if (what.empty()) {
    std::printf("%s unchanged\n", ShownId(key).c_str());
    return kOk;
  }
  std::printf("%s %s%s\n", dryRun ? "would change" : "changed", ShownId(key).c_str(), what.c_str());
  std::fflush(stdout);
  return dryRun ? kOk : Apply(d, {UserChange::kChange, r, ref, old.SecurityLevel, old.UserName});
}

int UserDelete(const std::string& dir, const std::string& id, bool dryRun) {
  std::string key;
  if (!TypedId(id, key)) return kBadArgs;
  Dictionary d;
  int32_t ref = 0;
  UserRecord old;
  const int rc = OpenUser(dir, dryRun ? DictUse::kRead : DictUse::kWrite, key, d, ref, old);
  if (rc != kOk) return rc;
  old.UserId = key;
  std::printf("%s %s\n", dryRun ? "would delete" : "deleted", ShownId(key).c_str());
  std::fflush(stdout);
  return dryRun ? kOk : Apply(d, {UserChange::kDelete, old, ref});
}

int UserShow(const std::string& dir, const std::string& id, const OutputOptions& out) {
  std::string key;
  if (!TypedId(id, key)) return kBadArgs;
  Dictionary d;
  int32_t ref = 0;
  UserRecord u;
  const int rc = OpenUser(dir, DictUse::kRead, key, d, ref, u);
  if (rc != kOk) return rc;
  CloseDictionary(d);
  if (out.Json)
    std::printf("%s\n", UserJson(key, u).c_str());
  else
    PrintTable({{key, u}});
  return std::fflush(stdout) == 0 ? kOk : kRunTime;
}

int UsersList(const std::string& dir, const OutputOptions& out) {
  if (out.Json) return UsersExport(dir, out);
  Dictionary d;
  int rc = OpenDictionary(dir, d, DictUse::kRead);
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
  CloseDictionary(d);
  PrintTable(users);
  return std::fflush(stdout) == 0 ? kOk : kRunTime;
}

}  // namespace menuctl
