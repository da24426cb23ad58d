// menuctl users export and import: the user dictionary (USERDTY.DAT / USERDTY.IDX in DIR) as
// CSV, and a staff list applied to it with usermaint's lock and durability.
#include <cstdio>
#include <map>
#include <sstream>
#include <toml++/toml.h>

#include "os/os.h"
#include "keyed/keyed.h"
#include "menuctl/menuctl.h"
#include "toolkit/screen.h"
#include "userdict/userdict.h"

namespace menuctl {

namespace {

struct Stored {
  int32_t Ref;
  UserRecord Record;
  bool InFile = false;
};

// Every user of the open dictionary, by key.
std::map<std::string, Stored> ReadAll(RecordFile& users, KeyIndex& index) {
  std::map<std::string, Stored> all;
  int32_t ref = 0;
  std::string key;
  uint8_t buf[kUserRecordSize];
  ResetKey(index);
  for (NextKey(index, ref, key); AccessOK; NextKey(index, ref, key)) {
    GetRec(users, ref, buf);
    Stored s{ref, {}};
    UnpackUserRecord(buf, s.Record);
    all.emplace(key, s);
  }
  return all;
}

}  // namespace

std::string ShownId(const std::string& key) { return BytesToUtf8(RTRIM(key)); }
std::string ShownName(const std::string& name) { return BytesToUtf8(RTRIM(name)); }

std::string UserJson(const std::string& key, const UserRecord& u) {
  std::ostringstream s;
  s << toml::json_formatter{toml::table{{"id", ShownId(key)}, {"name", ShownName(u.UserName)},
                                        {"level", static_cast<int>(u.SecurityLevel)}}};
  return s.str();
}

int UsersExport(const std::string& dir, const OutputOptions& out) {
  // Read under the lock too: a change that usermaint is making is then never half seen.
  Dictionary d;
  int rc = OpenDictionary(dir, d, DictUse::kRead);
  if (rc != kOk) return rc;
  const std::string delim(1, out.Delimiter);
  std::string text = out.Json ? "{\n    \"users\" : [" : "id" + delim + "name" + delim + "level\r\n";
  int32_t ref = 0;
  std::string key;
  uint8_t buf[kUserRecordSize];
  UserRecord u;
  bool first = true;
  for (NextKey(d.Index, ref, key); AccessOK; NextKey(d.Index, ref, key)) {
    GetRec(d.Users, ref, buf);
    UnpackUserRecord(buf, u);
    if (out.Json) {
      text += first ? "\n" : ",\n";
      text += UserJson(key, u);
    } else {
      text += CsvField(CsvFormulaSafe(ShownId(key)), out.Delimiter);
      text += delim;
      text += CsvField(CsvFormulaSafe(ShownName(u.UserName)), out.Delimiter);
      text += delim;
      text += std::to_string(u.SecurityLevel);
      text += "\r\n";
    }
    first = false;
    if (text.size() >= 65536) {
      std::fwrite(text.data(), 1, text.size(), stdout);
      text.clear();
    }
  }
  if (out.Json) text += first ? "]\n}\n" : "\n    ]\n}\n";
  CloseDictionary(d);
  std::fwrite(text.data(), 1, text.size(), stdout);
  return std::fflush(stdout) == 0 ? kOk : kRunTime;
}

int UsersImport(const std::string& csvFile, const std::string& dir, const CsvOptions& csv, bool dryRun,
                bool deleteMissing) {
  std::string text;
  if (!ReadWholeFile(csvFile, text)) {
    std::fprintf(stderr, "menuctl: cannot read %s\n", csvFile.c_str());
    return kFailed;
  }
  std::vector<CsvUser> rows;
  std::vector<std::string> errors;
  if (!ParseUsersCsv(text, csv, rows, errors)) {
    for (const std::string& e : errors) std::fprintf(stderr, "menuctl: %s: %s\n", csvFile.c_str(), e.c_str());
    std::fprintf(stderr, "menuctl: %zu bad row%s; nothing changed\n", errors.size(), errors.size() == 1 ? "" : "s");
    return kFailed;
  }
  std::string().swap(text);
  Dictionary d;
  int rc = OpenDictionary(dir, d, dryRun ? DictUse::kReadForChange : DictUse::kCreate);
  if (rc != kOk) return rc;
  std::map<std::string, Stored> stored;
  if (d.DataOpen) stored = ReadAll(d.Users, d.Index);

  // A dry run tells the same changes in the conditional.
  const char* add = dryRun ? "would add" : "added";
  const char* change = dryRun ? "would change" : "changed";
  const char* del = dryRun ? "would delete" : "deleted";
  std::vector<UserChange> changes;
  int added = 0, changed = 0, deleted = 0, unchanged = 0;
  for (const CsvUser& row : rows) {
    auto it = stored.find(row.Key);
    if (it == stored.end()) {
      UserRecord r;
      r.UserId = row.Key;
      r.UserName = row.Name;
      r.SecurityLevel = row.Level;
      changes.push_back({UserChange::kAdd, r, 0});
      std::printf("%s %s, %s, level %d\n", add, ShownId(row.Key).c_str(), ShownName(row.Name).c_str(), row.Level);
      ++added;
      continue;
    }
    it->second.InFile = true;
    const UserRecord& old = it->second.Record;
    if (old.UserName == row.Name && old.SecurityLevel == row.Level) {
      ++unchanged;
      continue;
    }
    std::string what;
    if (old.UserName != row.Name) what += ", name " + ShownName(old.UserName) + " -> " + ShownName(row.Name);
    if (old.SecurityLevel != row.Level)
      what += ", level " + std::to_string(old.SecurityLevel) + " -> " + std::to_string(row.Level);
    UserRecord r = old;
    r.UserName = row.Name;
    r.SecurityLevel = row.Level;
    changes.push_back({UserChange::kChange, r, it->second.Ref, old.SecurityLevel});
    std::printf("%s %s%s\n", change, ShownId(row.Key).c_str(), what.c_str());
    ++changed;
  }
  for (const auto& [key, s] : stored) {
    if (s.InFile) continue;
    if (!deleteMissing) continue;
    UserRecord r = s.Record;
    r.UserId = key;
    changes.push_back({UserChange::kDelete, r, s.Ref});
    std::printf("%s %s\n", del, ShownId(key).c_str());
    ++deleted;
  }
  // What the changes hold is all that is needed from here on.
  std::map<std::string, Stored>().swap(stored);
  std::vector<CsvUser>().swap(rows);
  if (dryRun)
    std::printf("%d to add, %d to change, %d to delete, %d unchanged (dry run: nothing changed)\n", added, changed,
                deleted, unchanged);
  else
    std::printf("%d added, %d changed, %d deleted, %d unchanged\n", added, changed, deleted, unchanged);
  std::fflush(stdout);
  if (dryRun || changes.empty()) {
    if (!dryRun) AuditImport(added, changed, deleted, unchanged);
    CloseDictionary(d);
    return kOk;
  }
  rc = MakeDictionary(d);
  if (rc != kOk) return rc;
  ApplyUserChanges(UserDict{d.Users, d.Index, d.IndexOpen}, changes);
  for (const UserChange& c : changes)
    AuditUser(c);
  AuditImport(added, changed, deleted, unchanged);
  CloseDictionary(d);
  return kOk;
}

}  // namespace menuctl
