// menuctl users export and import: the user dictionary (USERDTY.DAT / USERDTY.IDX in DIR) as
// CSV, and a staff list applied to it with usermaint's lock and durability.
#include <unistd.h>

#include <cstdio>
#include <map>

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
};

bool EnterDir(const std::string& dir) {
  if (dir.empty() || chdir(dir.c_str()) == 0) return true;
  std::perror(("menuctl: " + dir).c_str());
  return false;
}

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

std::string Shown(const std::string& key) { return BytesToUtf8(RTRIM(key)); }

}  // namespace

int UsersExport(const std::string& dir) {
  if (!EnterDir(dir)) return kFailed;
  // Read under the lock too: a change that usermaint is making is then never half seen.
  os::DirLock lock;
  if (!LockDictionaryDir(lock)) {
    std::fprintf(stderr, "menuctl: the user dictionary is in use by usermaint or another menuctl\n");
    return kFailed;
  }
  if (!os::file_exists(kUserDataFile) || !os::file_exists(kUserIndexFile)) {
    std::fprintf(stderr, "menuctl: no user dictionary here (%s and %s)\n", kUserDataFile, kUserIndexFile);
    return kFailed;
  }
  RecordFile users;
  KeyIndex index;
  OpenFileRead(users, kUserDataFile, kUserRecordSize);
  if (!AccessOK) {
    std::fprintf(stderr, "menuctl: cannot open %s (%s)\n", kUserDataFile, ErrorName(AccessError).c_str());
    return kFailed;
  }
  OpenIndexRead(index, kUserIndexFile, kUserKeyLength, kUserDuplicates);
  if (!AccessOK) {
    std::fprintf(stderr, "menuctl: cannot open %s (%s)\n", kUserIndexFile, ErrorName(AccessError).c_str());
    return kFailed;
  }
  std::string out = "id,name,level\r\n";
  int32_t ref = 0;
  std::string key;
  uint8_t buf[kUserRecordSize];
  UserRecord u;
  for (NextKey(index, ref, key); AccessOK; NextKey(index, ref, key)) {
    GetRec(users, ref, buf);
    UnpackUserRecord(buf, u);
    out += CsvField(Shown(key)) + "," + CsvField(BytesToUtf8(RTRIM(u.UserName))) + "," +
           std::to_string(u.SecurityLevel) + "\r\n";
    if (out.size() >= 65536) {
      std::fwrite(out.data(), 1, out.size(), stdout);
      out.clear();
    }
  }
  CloseIndex(index);
  CloseFile(users);
  std::fwrite(out.data(), 1, out.size(), stdout);
  return std::fflush(stdout) == 0 ? kOk : kRunTime;
}

int UsersImport(const std::string& csvFile, const std::string& dir, bool dryRun, bool deleteMissing) {
  std::string text;
  if (!ReadWholeFile(csvFile, text)) {
    std::fprintf(stderr, "menuctl: cannot read %s\n", csvFile.c_str());
    return kFailed;
  }
  std::vector<CsvUser> rows;
  std::vector<std::string> errors;
  if (!ParseUsersCsv(text, rows, errors)) {
    for (const std::string& e : errors) std::fprintf(stderr, "menuctl: %s: %s\n", csvFile.c_str(), e.c_str());
    std::fprintf(stderr, "menuctl: %zu bad row%s; nothing changed\n", errors.size(), errors.size() == 1 ? "" : "s");
    return kFailed;
  }
  if (!EnterDir(dir)) return kFailed;
  os::DirLock lock;
  if (!LockDictionaryDir(lock)) {
    std::fprintf(stderr, "menuctl: the user dictionary is in use by usermaint or another menuctl; nothing changed\n");
    return kFailed;
  }
  const bool haveData = os::file_exists(kUserDataFile), haveIndex = os::file_exists(kUserIndexFile);
  if (haveData != haveIndex) {
    std::fprintf(stderr, "menuctl: %s is missing (usermaint rebuilds a missing index); nothing changed\n",
                 haveData ? kUserIndexFile : kUserDataFile);
    return kFailed;
  }
  RecordFile users;
  KeyIndex index;
  bool indexOpen = false;
  std::map<std::string, Stored> stored;
  if (haveData) {
    // A scratch index left by an interrupted change never replaced the real one.
    if (!dryRun) os::remove_file(kScratchIndex);
    if (dryRun)
      OpenFileRead(users, kUserDataFile, kUserRecordSize);
    else
      OpenFile(users, kUserDataFile, kUserRecordSize);
    if (!AccessOK) {
      std::fprintf(stderr, "menuctl: cannot open %s (%s)\n", kUserDataFile, ErrorName(AccessError).c_str());
      return kFailed;
    }
    if (dryRun)
      OpenIndexRead(index, kUserIndexFile, kUserKeyLength, kUserDuplicates);
    else
      OpenIndex(index, kUserIndexFile, kUserKeyLength, kUserDuplicates);
    if (!AccessOK) {
      std::fprintf(stderr, "menuctl: cannot open %s (%s)\n", kUserIndexFile, ErrorName(AccessError).c_str());
      return kFailed;
    }
    indexOpen = true;
    stored = ReadAll(users, index);
  }

  std::vector<UserChange> changes;
  int added = 0, changed = 0, deleted = 0, unchanged = 0;
  std::map<std::string, bool> inFile;
  for (const CsvUser& row : rows) {
    inFile[row.Key] = true;
    auto it = stored.find(row.Key);
    if (it == stored.end()) {
      UserRecord r;
      r.UserId = row.Key;
      r.UserName = row.Name;
      r.SecurityLevel = row.Level;
      changes.push_back({UserChange::kAdd, r, 0});
      std::printf("added %s, %s, level %d\n", Shown(row.Key).c_str(), BytesToUtf8(RTRIM(row.Name)).c_str(), row.Level);
      ++added;
      continue;
    }
    const UserRecord& old = it->second.Record;
    if (old.UserName == row.Name && old.SecurityLevel == row.Level) {
      ++unchanged;
      continue;
    }
    std::string what;
    if (old.UserName != row.Name)
      what += ", name " + BytesToUtf8(RTRIM(old.UserName)) + " -> " + BytesToUtf8(RTRIM(row.Name));
    if (old.SecurityLevel != row.Level)
      what += ", level " + std::to_string(old.SecurityLevel) + " -> " + std::to_string(row.Level);
    UserRecord r = old;
    r.UserName = row.Name;
    r.SecurityLevel = row.Level;
    changes.push_back({UserChange::kChange, r, it->second.Ref, old.SecurityLevel});
    std::printf("changed %s%s\n", Shown(row.Key).c_str(), what.c_str());
    ++changed;
  }
  for (const auto& [key, s] : stored) {
    if (inFile.count(key) != 0) continue;
    if (!deleteMissing) continue;
    UserRecord r = s.Record;
    r.UserId = key;
    changes.push_back({UserChange::kDelete, r, s.Ref});
    std::printf("deleted %s\n", Shown(key).c_str());
    ++deleted;
  }
  std::printf("%d added, %d changed, %d deleted, %d unchanged%s\n", added, changed, deleted, unchanged,
              dryRun ? " (dry run: nothing changed)" : "");
  std::fflush(stdout);
  if (dryRun || changes.empty()) {
    if (!dryRun) AuditImport(added, changed, deleted, unchanged);
    if (indexOpen) CloseIndex(index);
    if (haveData) CloseFile(users);
    return kOk;
  }
  if (!haveData) {
    MakeFile(users, kUserDataFile, kUserRecordSize);
    if (!AccessOK) {
      std::fprintf(stderr, "menuctl: cannot create %s (%s)\n", kUserDataFile, ErrorName(AccessError).c_str());
      return kRunTime;
    }
    FlushFile(users);
    MakeIndex(index, kUserIndexFile, kUserKeyLength, kUserDuplicates);
    FlushIndex(index);
    SyncDictionaryDir();
    indexOpen = true;
  }
  ApplyUserChanges(UserDict{users, index, indexOpen}, changes);
  for (const UserChange& c : changes)
    AuditUser(c);
  AuditImport(added, changed, deleted, unchanged);
  if (indexOpen) CloseIndex(index);
  CloseFile(users);
  return kOk;
}

}  // namespace menuctl
