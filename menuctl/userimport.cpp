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
#include <cstdlib>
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

// One import's files and what is known of its rows, from its first reading to its end.
struct Import {
  explicit Import(const std::string& file) : CsvFile(file) {}
  Import(const Import&) = delete;
  Import& operator=(const Import&) = delete;
  const std::string& CsvFile;
  UsersCsv Csv;
  Dictionary Dict;
  Plan P;
  ChangeReport Report;
  uint32_t Rows = 0;
  int Added = 0, Changed = 0, Deleted = 0, Unchanged = 0;
  ~Import() {
    CloseDictionary(Dict);
    CloseCsv(Csv.Reader);
  }
};

int Unreadable(Import& im) {
  std::fprintf(stderr, "menuctl: cannot read %s: %s\n", im.CsvFile.c_str(), os::noted_reason().c_str());
  return kFailed;
}

// The first reading: every row checked, its id and checksum kept; keys gets the ids in id
// order. kOk, or the refusal (told).
int CheckRows(Import& im, const CsvOptions& opt, std::vector<CsvKey>& keys) {
  if (!OpenUsersCsv(im.CsvFile, opt, im.Csv)) return Unreadable(im);
  std::vector<std::string> errors;
  const bool good = CheckUsersCsv(
      im.Csv, opt,
      [&](uint32_t, const CsvUser& u) {
        im.P.Ids.push_back(KeyNumber(u.Key));
        im.P.Sums.push_back(Sum(u));
      },
      keys, errors);
  if (im.Csv.Reader.Failed) return Unreadable(im);
  if (!good) {
    for (const std::string& e : errors) ReportRefusal(im.Report, std::atoi(e.c_str() + 5), "", im.CsvFile + ": " + e);
    if (im.Csv.HeaderRefused)
      std::fprintf(stderr, "menuctl: %s: no row is read without the header; nothing changed\n", im.CsvFile.c_str());
    else
      std::fprintf(stderr, "menuctl: %zu bad row%s; nothing changed\n", errors.size(), errors.size() == 1 ? "" : "s");
    return ReportEnd(im.Report, "", kFailed);
  }
  im.Rows = static_cast<uint32_t>(im.P.Ids.size());
  return kOk;
}

// The second reading: each row compared with its user, the changes told (in the conditional
// for a dry run). False when a row reads otherwise than it first did.
bool TellChanges(Import& im) {
  Plan& p = im.P;
  p.What.assign(im.Rows, kSame);
  p.Levels.assign(im.Rows, 0);
  p.OldLevels.assign(im.Rows, 0);
  RewindUsersCsv(im.Csv);
  CsvUser u;
  UserRecord old;
  uint8_t buf[kUserRecordSize];
  for (uint32_t n = 0; n < im.Rows; ++n) {
    if (n % kReleaseRows == kReleaseRows - 1) Release(im.Dict);
    if (!ReadAgain(im.Csv, p, n, u)) return false;
    p.Levels[n] = u.Level;
    if (p.Refs[n] < 0) {
      p.What[n] = kAdded;
      ReportAdd(im.Report, u.Key, u.Name, u.Level);
      ++im.Added;
      continue;
    }
    GetRec(im.Dict.Users, p.Refs[n], buf);
    UnpackUserRecord(buf, old);
    if (old.UserName == u.Name && old.SecurityLevel == u.Level) {
      ++im.Unchanged;
      continue;
    }
    if (old.UserName != u.Name) p.Renamed[n] = {old.UserName, u.Name};
    p.What[n] = kChanged;
    p.OldLevels[n] = old.SecurityLevel;
    ReportChange(im.Report, u.Key, old, u.Name, u.Level);
    ++im.Changed;
  }
  if (NextUsersCsvRow(im.Csv, u) != 0) return false;
  for (const Gone& g : p.Deletes) ReportDelete(im.Report, KeyOf(g));
  return true;
}

std::string Summary(const Import& im) {
  char line[160];
  if (im.Report.DryRun)
    std::snprintf(line, sizeof line, "%d to add, %d to change, %d to delete, %d unchanged (dry run: nothing changed)",
                  im.Added, im.Changed, im.Deleted, im.Unchanged);
  else
    std::snprintf(line, sizeof line, "%d added, %d changed, %d deleted, %d unchanged", im.Added, im.Changed,
                  im.Deleted, im.Unchanged);
  return line;
}

// Added records written in batches of kAddBatch, their records noted in the plan.
struct AddBatch {
  std::vector<uint8_t> Records = std::vector<uint8_t>(static_cast<size_t>(kAddBatch) * kUserRecordSize);
  std::vector<uint32_t> Rows;
  std::vector<int32_t> Refs = std::vector<int32_t>(kAddBatch);
  void Put(Import& im, uint32_t n, const CsvUser& u) {
    UserRecord r;
    r.UserId = u.Key;
    r.UserName = u.Name;
    r.SecurityLevel = u.Level;
    PackUserRecord(r, &Records[Rows.size() * kUserRecordSize]);
    Rows.push_back(n);
    if (Rows.size() == static_cast<size_t>(kAddBatch)) Write(im);
  }
  void Write(Import& im) {
    if (Rows.empty()) return;
    AddRecs(im.Dict.Users, static_cast<int32_t>(Rows.size()), Records.data(), Refs.data());
    for (size_t k = 0; k < Rows.size(); ++k) im.P.Refs[Rows[k]] = Refs[k];
    Rows.clear();
  }
};

// The added keys (in the file's order) and the deleted ones (in id order), in one copy of the
// index that replaces it.
void ChangeIndex(Import& im) {
  Plan& p = im.P;
  ChangeUserIndex(UserDict{im.Dict.Users, im.Dict.Index, im.Dict.IndexOpen}, [&](KeyIndex& work) {
    uint32_t keys = 0;  // added and deleted
    for (uint32_t n = 0; n < im.Rows; ++n) {
      if (p.What[n] != kAdded) continue;
      int32_t ref = p.Refs[n];
      std::string key = KeyOfNumber(p.Ids[n]);
      AddKey(work, ref, key);
      if (++keys % kReleaseRows == 0) os::rec_release_pages(work.Pages.File);
    }
    for (const Gone& g : p.Deletes) {
      int32_t ref = g.Ref;
      std::string key = KeyOf(g);
      DeleteKey(work, ref, key);
      if (++keys % kReleaseRows == 0) os::rec_release_pages(work.Pages.File);
    }
  });
}

// The third reading makes the changes; the rows whose changes are made (all of them, unless a
// row read otherwise: then the changes of the rows before it, nothing added or deleted, as a
// kill there leaves it).
uint32_t MakeChanges(Import& im) {
  Plan& p = im.P;
  UserChangeLock changing;
  AddBatch batch;
  RewindUsersCsv(im.Csv);
  CsvUser u;
  UserRecord r;
  uint8_t buf[kUserRecordSize];
  for (uint32_t n = 0; n < im.Rows; ++n) {
    if (!ReadAgain(im.Csv, p, n, u)) {
      FlushFile(im.Dict.Users);
      return n;
    }
    if (p.What[n] == kAdded) {
      batch.Put(im, n, u);
    } else if (p.What[n] == kChanged) {
      GetRec(im.Dict.Users, p.Refs[n], buf);
      UnpackUserRecord(buf, r);
      if (r.UserId != u.Key) p.RecordIds[n] = r.UserId;
      r.UserName = u.Name;
      r.SecurityLevel = u.Level;
      PackUserRecord(r, buf);
      PutRec(im.Dict.Users, p.Refs[n], buf);
    }
    if ((n + 1) % kReleaseRows == 0) Release(im.Dict);
  }
  batch.Write(im);
  FlushFile(im.Dict.Users);
  if (im.Added + im.Deleted > 0) ChangeIndex(im);
  if (im.Deleted > 0) {
    std::vector<std::string> gone;
    for (const Gone& g : p.Deletes) {
      DeleteRec(im.Dict.Users, g.Ref);
      gone.push_back(KeyOf(g));
    }
    FlushFile(im.Dict.Users);
    EndLocksOfDeleted(gone);
  }
  return im.Rows;
}

// The audit lines of the changes made (once durable), in the file's order.
void AuditChanges(const Import& im, uint32_t made) {
  const Plan& p = im.P;
  for (uint32_t n = 0; n < made; ++n) {
    if (p.What[n] == kSame) continue;
    auto odd = p.RecordIds.find(n);
    const std::string id = odd != p.RecordIds.end() ? odd->second : KeyOfNumber(p.Ids[n]);
    if (p.What[n] == kAdded && made == im.Rows)
      AuditUser(UserChange::kAdd, id, p.Levels[n]);
    else if (p.What[n] == kChanged) {
      const auto renamed = p.Renamed.find(n);
      if (renamed == p.Renamed.end())
        AuditUser(UserChange::kChange, id, p.Levels[n], p.OldLevels[n]);
      else
        AuditUser(UserChange::kChange, id, p.Levels[n], p.OldLevels[n], renamed->second.first, renamed->second.second);
    }
  }
  if (made < im.Rows) return;
  for (const Gone& g : p.Deletes) AuditUser(UserChange::kDelete, KeyOf(g), 0);
  AuditImport(im.Added, im.Changed, im.Deleted, im.Unchanged);
}

}  // namespace

int UsersImport(const std::string& csvFile, const std::string& dir, const CsvOptions& opt, const ChangeOptions& how) {
  Import im(csvFile);
  im.Report.Json = how.Json;
  im.Report.DryRun = how.DryRun;
  std::vector<CsvKey> keys;
  int rc = CheckRows(im, opt, keys);
  if (rc != kOk) return rc;
  rc = OpenDictionary(dir, im.Dict, how.DryRun ? DictUse::kReadForChange : DictUse::kCreate);
  if (rc != kOk) return rc;
  im.P.Refs.assign(im.Rows, -1);
  if (im.Dict.DataOpen) Match(im.Dict, keys, how.DeleteMissing, im.P);
  std::vector<CsvKey>().swap(keys);
  im.Deleted = static_cast<int>(im.P.Deletes.size());
  if (!TellChanges(im)) return Changed(csvFile, im.Csv);
  im.Report.Unchanged = im.Unchanged;
  if (how.DryRun || im.Added + im.Changed + im.Deleted == 0) {
    if (!how.DryRun) AuditImport(im.Added, im.Changed, im.Deleted, im.Unchanged);
    return ReportEnd(im.Report, Summary(im), kOk);
  }
  // The changes are told before they are made, as a dry run tells them.
  if (!how.Json) ReportEnd(im.Report, Summary(im), kOk);
  rc = MakeDictionary(im.Dict);
  if (rc != kOk) return rc;
  const uint32_t made = MakeChanges(im);
  CloseCsv(im.Csv.Reader);
  AuditChanges(im, made);
  if (made < im.Rows) {
    std::fprintf(stderr, "menuctl: %s %s while it was imported: the changes of its first %u rows are made, "
                 "nothing is added or deleted; import it again\n", csvFile.c_str(),
                 im.Csv.Reader.Failed ? "could not be read" : "changed", made);
    return kRunTime;
  }
  CloseDictionary(im.Dict);
  return how.Json ? ReportEnd(im.Report, "", kOk) : kOk;
}

}  // namespace menuctl
