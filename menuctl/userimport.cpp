// menuctl users import: a staff list applied to the user dictionary with usermaint's lock and
// durability. The file is read three times, a piece at a time (a pipe is held whole): once to
// check every row (nothing is changed when one is bad) and to find each id in the dictionary,
// once to tell the changes, once to make them. What is kept between the readings is a few bytes
// a row (the id, a checksum of the row, its record, what happens to it), so that a list of a
// million users costs some 35 MB at the most, while the ids are sorted. A row that reads
// otherwise than it first did (the file changed meanwhile) stops the import.
//
// The changes are made as ApplyUserChanges makes them, in the same order and so to the same
// bytes: the changed records in place and the added ones, in the file's order, one commit of the
// data file; the added keys (in the file's order) and the deleted ones (in id order) in one copy
// of the index, which replaces it; the deleted records freed, one commit.
#include <cstdio>
#include <map>

#include "keyed/keyed.h"
#include "menuctl/menuctl.h"
#include "userdict/userdict.h"

namespace menuctl {

namespace {

// Rows between two releases of the pages of the dictionary's files that this process holds: a
// walk over a large dictionary holds no more of it than that.
constexpr uint32_t kReleaseRows = 4096;
// Added records written in one go.
constexpr int kAddBatch = 512;

enum : uint8_t { kSame, kAdded, kChanged };

// A user of the dictionary that the file does not hold: its key as the index holds it (at most
// 8 bytes) and its record.
struct Gone {
  uint64_t Id;
  uint8_t Length;
  int32_t Ref;
};
std::string KeyOf(const Gone& g) { return KeyOfNumber(g.Id).substr(0, g.Length); }

// What is known of each row between the readings, by its number.
struct Plan {
  std::vector<uint64_t> Ids;
  std::vector<uint32_t> Sums;     // the checksum of its name and level as first read
  std::vector<int32_t> Refs;      // its user's record, -1 for a new user
  std::vector<uint8_t> What;      // kSame, kAdded, kChanged
  std::vector<uint8_t> Levels, OldLevels;
  std::vector<Gone> Deletes;      // in id order
  std::map<uint32_t, std::string> RecordIds;  // a changed record whose stored id is not its key
  std::map<uint32_t, std::pair<std::string, std::string>> Renamed;  // old and new name, for the log
};

uint32_t Sum(const CsvUser& u) {
  uint32_t h = 2166136261u;  // FNV-1a
  for (unsigned char c : u.Name) h = (h ^ c) * 16777619u;
  return (h ^ u.Level) * 16777619u;
}

// The next row, which must be row n as first read.
bool ReadAgain(UsersCsv& csv, const Plan& p, uint32_t n, CsvUser& u) {
  return NextUsersCsvRow(csv, u) == 1 && KeyNumber(u.Key) == p.Ids[n] && Sum(u) == p.Sums[n];
}

void Release(Dictionary& d) {
  os::rec_release_pages(d.Users.File);
  os::rec_release_pages(d.Index.Pages.File);
}

// Every user of the dictionary by key, as the index gives them: f(key, ref) in key order, each
// record read (a key that names no record is damage, told as such). False when the index
// gives a key that is not above the one before it (damaged, or equal keys): then a caller
// takes them again from ByKey.
bool WalkIndex(Dictionary& d, const std::function<void(const std::string&, int32_t)>& f) {
  int32_t ref = 0;
  std::string key, last;
  uint8_t buf[kUserRecordSize];
  ResetKey(d.Index);
  uint32_t n = 0;
  for (NextKey(d.Index, ref, key); AccessOK; NextKey(d.Index, ref, key)) {
    GetRec(d.Users, ref, buf);
    if (n > 0 && !(last < key)) return false;
    f(key, ref);
    last = key;
    if (++n % kReleaseRows == 0) Release(d);
  }
  return true;
}

// The same from a map, which keeps the first of equal keys as the index gives them.
void ByKey(Dictionary& d, const std::function<void(const std::string&, int32_t)>& f) {
  std::map<std::string, int32_t> all;
  int32_t ref = 0;
  std::string key;
  uint8_t buf[kUserRecordSize];
  ResetKey(d.Index);
  for (NextKey(d.Index, ref, key); AccessOK; NextKey(d.Index, ref, key)) {
    GetRec(d.Users, ref, buf);
    all.emplace(key, ref);
  }
  for (const auto& [k, r] : all) f(k, r);
}

// Each row's user (Refs), and the users that no row holds (Deletes, when they go).
void Match(Dictionary& d, const std::vector<CsvKey>& keys, bool deleteMissing, Plan& p) {
  size_t k = 0;
  std::string csvKey = keys.empty() ? "" : KeyOfNumber(keys[0].Id);
  auto take = [&](const std::string& key, int32_t ref) {
    while (k < keys.size() && csvKey < key)
      if (++k < keys.size()) csvKey = KeyOfNumber(keys[k].Id);
    if (k < keys.size() && csvKey == key) {
      p.Refs[keys[k].Row] = ref;
      if (++k < keys.size()) csvKey = KeyOfNumber(keys[k].Id);
    } else if (deleteMissing) {
      p.Deletes.push_back({KeyNumber(key), static_cast<uint8_t>(key.size()), ref});
    }
  };
  if (WalkIndex(d, take)) return;
  p.Refs.assign(p.Refs.size(), -1);
  p.Deletes.clear();
  k = 0;
  csvKey = keys.empty() ? "" : KeyOfNumber(keys[0].Id);
  ByKey(d, take);
}

int Changed(const std::string& csvFile, const UsersCsv& csv) {
  std::fprintf(stderr, "menuctl: %s %s; nothing changed\n", csvFile.c_str(),
               csv.Reader.Failed ? "could not be read again" : "changed while it was read");
  return kFailed;
}

}  // namespace

int UsersImport(const std::string& csvFile, const std::string& dir, const CsvOptions& opt, bool dryRun,
                bool deleteMissing) {
  UsersCsv csv;
  auto unreadable = [&] {
    std::fprintf(stderr, "menuctl: cannot read %s\n", csvFile.c_str());
    CloseCsv(csv.Reader);
    return kFailed;
  };
  if (!OpenUsersCsv(csvFile, opt, csv)) return unreadable();
  Plan p;
  std::vector<std::string> errors;
  std::vector<CsvKey> keys;
  const bool good = CheckUsersCsv(
      csv, opt,
      [&](uint32_t, const CsvUser& u) {
        p.Ids.push_back(KeyNumber(u.Key));
        p.Sums.push_back(Sum(u));
      },
      keys, errors);
  if (csv.Reader.Failed) return unreadable();
  if (!good) {
    for (const std::string& e : errors) std::fprintf(stderr, "menuctl: %s: %s\n", csvFile.c_str(), e.c_str());
    std::fprintf(stderr, "menuctl: %zu bad row%s; nothing changed\n", errors.size(), errors.size() == 1 ? "" : "s");
    CloseCsv(csv.Reader);
    return kFailed;
  }
  const uint32_t rows = static_cast<uint32_t>(p.Ids.size());
  Dictionary d;
  int rc = OpenDictionary(dir, d, dryRun ? DictUse::kReadForChange : DictUse::kCreate);
  if (rc != kOk) {
    CloseCsv(csv.Reader);
    return rc;
  }
  p.Refs.assign(rows, -1);
  if (d.DataOpen) Match(d, keys, deleteMissing, p);
  std::vector<CsvKey>().swap(keys);

  // The second reading tells the changes (in the conditional for a dry run).
  const char* add = dryRun ? "would add" : "added";
  const char* change = dryRun ? "would change" : "changed";
  const char* del = dryRun ? "would delete" : "deleted";
  int added = 0, changed = 0, unchanged = 0;
  const int deleted = static_cast<int>(p.Deletes.size());
  p.What.assign(rows, kSame);
  p.Levels.assign(rows, 0);
  p.OldLevels.assign(rows, 0);
  RewindUsersCsv(csv);
  CsvUser u;
  UserRecord old;
  uint8_t buf[kUserRecordSize];
  for (uint32_t n = 0; n < rows; ++n) {
    if (n % kReleaseRows == kReleaseRows - 1) Release(d);
    if (!ReadAgain(csv, p, n, u)) {
      CloseDictionary(d);
      CloseCsv(csv.Reader);
      return Changed(csvFile, csv);
    }
    p.Levels[n] = u.Level;
    if (p.Refs[n] < 0) {
      p.What[n] = kAdded;
      std::printf("%s %s, %s, level %d\n", add, ShownId(u.Key).c_str(), ShownName(u.Name).c_str(), u.Level);
      ++added;
      continue;
    }
    GetRec(d.Users, p.Refs[n], buf);
    UnpackUserRecord(buf, old);
    if (old.UserName == u.Name && old.SecurityLevel == u.Level) {
      ++unchanged;
      continue;
    }
    std::string what;
    if (old.UserName != u.Name) {
      what += ", name " + ShownName(old.UserName) + " -> " + ShownName(u.Name);
      p.Renamed[n] = {old.UserName, u.Name};
    }
    if (old.SecurityLevel != u.Level)
      what += ", level " + std::to_string(old.SecurityLevel) + " -> " + std::to_string(u.Level);
    p.What[n] = kChanged;
    p.OldLevels[n] = old.SecurityLevel;
    std::printf("%s %s%s\n", change, ShownId(u.Key).c_str(), what.c_str());
    ++changed;
  }
  if (NextUsersCsvRow(csv, u) != 0) {
    CloseDictionary(d);
    CloseCsv(csv.Reader);
    return Changed(csvFile, csv);
  }
  for (const Gone& g : p.Deletes) std::printf("%s %s\n", del, ShownId(KeyOf(g)).c_str());
  if (dryRun)
    std::printf("%d to add, %d to change, %d to delete, %d unchanged (dry run: nothing changed)\n", added, changed,
                deleted, unchanged);
  else
    std::printf("%d added, %d changed, %d deleted, %d unchanged\n", added, changed, deleted, unchanged);
  std::fflush(stdout);
  if (dryRun || added + changed + deleted == 0) {
    if (!dryRun) AuditImport(added, changed, deleted, unchanged);
    CloseDictionary(d);
    CloseCsv(csv.Reader);
    return kOk;
  }

  // The third reading makes the changes.
  rc = MakeDictionary(d);
  if (rc != kOk) {
    CloseCsv(csv.Reader);
    return rc;
  }
  uint32_t made = rows;  // rows whose changes are made
  {
    UserChangeLock changing;
    std::vector<uint8_t> batch(static_cast<size_t>(kAddBatch) * kUserRecordSize);
    std::vector<uint32_t> batchRows;
    std::vector<int32_t> batchRefs(kAddBatch);
    auto addBatch = [&] {
      if (batchRows.empty()) return;
      AddRecs(d.Users, static_cast<int32_t>(batchRows.size()), batch.data(), batchRefs.data());
      for (size_t k = 0; k < batchRows.size(); ++k) p.Refs[batchRows[k]] = batchRefs[k];
      batchRows.clear();
    };
    RewindUsersCsv(csv);
    UserRecord r;
    for (uint32_t n = 0; n < rows; ++n) {
      if (!ReadAgain(csv, p, n, u)) {
        made = n;
        break;
      }
      if (p.What[n] == kAdded) {
        r = UserRecord();
        r.UserId = u.Key;
        r.UserName = u.Name;
        r.SecurityLevel = u.Level;
        PackUserRecord(r, &batch[batchRows.size() * kUserRecordSize]);
        batchRows.push_back(n);
        if (batchRows.size() == static_cast<size_t>(kAddBatch)) addBatch();
      } else if (p.What[n] == kChanged) {
        GetRec(d.Users, p.Refs[n], buf);
        UnpackUserRecord(buf, r);
        if (r.UserId != u.Key) p.RecordIds[n] = r.UserId;
        r.UserName = u.Name;
        r.SecurityLevel = u.Level;
        PackUserRecord(r, buf);
        PutRec(d.Users, p.Refs[n], buf);
      }
      if ((n + 1) % kReleaseRows == 0) Release(d);
    }
    if (made < rows) {
      // As a kill there leaves it: the changes of the rows before, nothing added or deleted.
      FlushFile(d.Users);
    } else {
      addBatch();
      FlushFile(d.Users);
      if (added + deleted > 0)
        ChangeUserIndex(UserDict{d.Users, d.Index, d.IndexOpen}, [&](KeyIndex& work) {
          uint32_t keysAdded = 0;  // and deleted
          for (uint32_t n = 0; n < rows; ++n) {
            if (p.What[n] != kAdded) continue;
            int32_t ref = p.Refs[n];
            std::string key = KeyOfNumber(p.Ids[n]);
            AddKey(work, ref, key);
            if (++keysAdded % kReleaseRows == 0) os::rec_release_pages(work.Pages.File);
          }
          for (const Gone& g : p.Deletes) {
            int32_t ref = g.Ref;
            std::string key = KeyOf(g);
            DeleteKey(work, ref, key);
            if (++keysAdded % kReleaseRows == 0) os::rec_release_pages(work.Pages.File);
          }
        });
      if (deleted > 0) {
        for (const Gone& g : p.Deletes) DeleteRec(d.Users, g.Ref);
        FlushFile(d.Users);
      }
    }
  }
  CloseCsv(csv.Reader);
  for (uint32_t n = 0; n < made; ++n) {
    if (p.What[n] == kSame) continue;
    auto odd = p.RecordIds.find(n);
    const std::string id = odd != p.RecordIds.end() ? odd->second : KeyOfNumber(p.Ids[n]);
    if (p.What[n] == kAdded && made == rows)
      AuditUser(UserChange::kAdd, id, p.Levels[n]);
    else if (p.What[n] == kChanged) {
      const auto renamed = p.Renamed.find(n);
      if (renamed == p.Renamed.end())
        AuditUser(UserChange::kChange, id, p.Levels[n], p.OldLevels[n]);
      else
        AuditUser(UserChange::kChange, id, p.Levels[n], p.OldLevels[n], renamed->second.first, renamed->second.second);
    }
  }
  if (made < rows) {
    CloseDictionary(d);
    std::fprintf(stderr, "menuctl: %s %s while it was imported: the changes of its first %u rows are made, "
                 "nothing is added or deleted; import it again\n", csvFile.c_str(),
                 csv.Reader.Failed ? "could not be read" : "changed", made);
    return kRunTime;
  }
  for (const Gone& g : p.Deletes) AuditUser(UserChange::kDelete, KeyOf(g), 0);
  AuditImport(added, changed, deleted, unchanged);
  CloseDictionary(d);
  return kOk;
}

}  // namespace menuctl
