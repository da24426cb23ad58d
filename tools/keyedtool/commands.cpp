// keyedtool's commands: check (the file checker over a data file and its index, read-only),
// dump (an index in key order) and rebuild (a new index from a data file's live records).
#include "tools/keyedtool/commands.h"


#include <cstdio>
#include <vector>

#include "keyed/check.h"
#include "keyed/keyed.h"

namespace {

void Report(const std::string& file, const CheckResult& r) {
  for (const std::string& p : r.Problems) std::printf("%s: %s\n", file.c_str(), p.c_str());
}

// Opens and checks the data file; false when it cannot be used.
bool CheckData(const std::string& name, int recLen, RecordFile& f, std::vector<bool>& free, bool quiet) {
  CheckResult r;
  if (!OpenForCheck(f, name, recLen, false, r)) {
    Report(name, r);
    return false;
  }
  CheckDataFile(f, r, &free);
  Report(name, r);
  if (r.Sound() && !quiet)
    std::printf("%s: sound, %d records, %d free\n", name.c_str(), f.RecordCount - 1, r.FreeRecords);
  return r.Sound();
}

// Opens and checks an index; false when it cannot be used.
bool CheckIndexFile(const std::string& name, int keyLen, bool dups, KeyIndex& x, CheckResult& r, bool quiet) {
  if (!OpenForCheck(x.Pages, name, IndexRecordLength(keyLen), true, r)) {
    Report(name, r);
    return false;
  }
  x.KeyLength = static_cast<uint8_t>(keyLen);
  x.Duplicates = dups;
  x.Root = x.Pages.RootRec;
  CheckIndex(x, r);
  Report(name, r);
  if (r.Sound() && !quiet)
    std::printf("%s: sound, %ld keys, height %d, %d pages, %d free\n", name.c_str(), r.Keys, r.Height,
                r.LivePages, r.FreeRecords);
  return r.Sound();
}

std::string Quoted(const std::string& key) {
  std::string out = "\"";
  for (unsigned char c : key) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c >= 32 && c < 127) {
      out += static_cast<char>(c);
    } else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02X", c);
      out += buf;
    }
  }
  return out + "\"";
}

}  // namespace

int RunCheck(const CheckArgs& a) {
  RecordFile f;
  std::vector<bool> free;
  bool sound = CheckData(a.dataFile, a.recLen, f, free, false);
  // Entries are held against the data file only when it could be walked.
  const bool dataUsable = f.File.fd >= 0 && free.size() == static_cast<size_t>(f.RecordCount);
  if (a.indexFile.empty()) return sound ? 0 : 1;
  KeyIndex x;
  CheckResult r;
  if (!CheckIndexFile(a.indexFile, a.keyLen, a.dups, x, r, true)) {
    sound = false;
  } else {
    // Every entry must refer to a live record of the data file.
    int bad = 0;
    std::vector<bool> referenced(static_cast<size_t>(f.RecordCount > 0 ? f.RecordCount : 1), false);
    for (size_t i = 0; i < r.Refs.size(); ++i) {
      const int32_t ref = r.Refs[i];
      std::string why;
      if (!dataUsable) break;
      if (ref < 1 || ref >= f.RecordCount)
        why = "is outside the data file";
      else if (free[static_cast<size_t>(ref)])
        why = "is a free record";
      else
        referenced[static_cast<size_t>(ref)] = true;
      if (!why.empty() && ++bad <= 20)
        std::printf("%s: entry %zu in key order refers to record %d, which %s\n", a.indexFile.c_str(), i + 1,
                    ref, why.c_str());
    }
    if (bad > 20) std::printf("%s: %d more such entries\n", a.indexFile.c_str(), bad - 20);
    if (bad == 0)
      std::printf("%s: sound, %ld keys, height %d, %d pages, %d free\n", a.indexFile.c_str(), r.Keys, r.Height,
                  r.LivePages, r.FreeRecords);
    else
      sound = false;
    int32_t unindexed = 0;
    for (int32_t i = 1; dataUsable && i < f.RecordCount; ++i)
      if (!free[static_cast<size_t>(i)] && !referenced[static_cast<size_t>(i)]) ++unindexed;
    if (unindexed > 0 && !a.dups)
      std::printf("%s: note: %d live records of %s have no key\n", a.indexFile.c_str(), unindexed,
                  a.dataFile.c_str());
  }
  return sound ? 0 : 1;
}

int RunDump(const std::string& indexFile, int keyLen, bool dups) {
  {
    KeyIndex probe;
    CheckResult r;
    const bool sound = CheckIndexFile(indexFile, keyLen, dups, probe, r, true);
    if (probe.Pages.File.fd >= 0) os::rec_close(probe.Pages.File);
    if (!sound) {
      std::fprintf(stderr, "keyedtool: %s is damaged; nothing dumped\n", indexFile.c_str());
      return 1;
    }
  }
  KeyIndex x;
  OpenIndexRead(x, indexFile, static_cast<uint8_t>(keyLen), dups);
  if (!AccessOK) return 1;
  int32_t ref = 0;
  std::string key;
  ResetKey(x);
  for (NextKey(x, ref, key); AccessOK; NextKey(x, ref, key))
    std::printf("%s %d\n", Quoted(key).c_str(), ref);
  CloseIndex(x);
  return 0;
}

int RunDumpRecords(const std::string& dataFile, int recLen, const std::string& indexFile, int keyLen, bool dups) {
  // Both files are checked first, entries against the data file included: a dump never reads a
  // record that a damaged index names.
  {
    CheckArgs a{dataFile, recLen, indexFile, keyLen, dups};
    std::fflush(stdout);
    const int saved = os::mute_stdout();
    const int rc = saved >= 0 ? RunCheck(a) : 1;
    std::fflush(stdout);
    os::unmute_stdout(saved);
    if (rc != 0) {
      std::fprintf(stderr, "keyedtool: %s or %s is damaged; nothing dumped\n", dataFile.c_str(), indexFile.c_str());
      return 1;
    }
  }
  RecordFile f;
  OpenFileRead(f, dataFile, static_cast<uint16_t>(recLen));
  if (!AccessOK) return 1;
  KeyIndex x;
  OpenIndexRead(x, indexFile, static_cast<uint8_t>(keyLen), dups);
  if (!AccessOK) return 1;
  std::vector<uint8_t> rec(static_cast<size_t>(recLen));
  int32_t ref = 0;
  std::string key;
  ResetKey(x);
  for (NextKey(x, ref, key); AccessOK; NextKey(x, ref, key)) {
    GetRec(f, ref, rec.data());
    std::printf("%s %d ", Quoted(key).c_str(), ref);
    for (uint8_t b : rec) std::printf("%02X", b);
    std::printf("\n");
  }
  CloseIndex(x);
  CloseFile(f);
  return 0;
}

int RunRebuild(const std::string& dataFile, int recLen, const std::string& indexFile, int keyLen,
               int keyOffset, bool dups) {
  RecordFile probe;
  std::vector<bool> free;
  const bool sound = CheckData(dataFile, recLen, probe, free, true);
  if (probe.File.fd >= 0) os::rec_close(probe.File);
  if (!sound) {
    std::fprintf(stderr, "keyedtool: %s is damaged; no index written\n", dataFile.c_str());
    return 1;
  }
  RecordFile f;
  OpenFileRead(f, dataFile, static_cast<uint16_t>(recLen));
  if (!AccessOK) return 1;
  // The new index is written beside the old one and takes its name only when complete.
  const std::string temp = indexFile + ".new";
  KeyIndex x;
  MakeIndex(x, temp, static_cast<uint8_t>(keyLen), dups);
  std::vector<uint8_t> rec(static_cast<size_t>(recLen));
  long keys = 0;
  bool clash = false;
  for (int32_t r = 1; r < f.RecordCount; ++r) {
    if (free[static_cast<size_t>(r)]) continue;
    GetRec(f, r, rec.data());
    const int len = rec[static_cast<size_t>(keyOffset)];
    const int avail = recLen - keyOffset - 1;
    std::string key(reinterpret_cast<const char*>(rec.data()) + keyOffset + 1,
                    static_cast<size_t>(len < avail ? len : avail));
    int32_t ref = r;
    AddKey(x, ref, key);
    if (!AccessOK) {
      std::fprintf(stderr, "keyedtool: record %d: key %s is there already\n", r, Quoted(key).c_str());
      clash = true;
    } else {
      ++keys;
    }
  }
  // Everything is written, then made durable once, before the new index takes the old one's
  // name, and the rename is made durable with its directory: a crash leaves the old index or the
  // complete new one.
  if (!clash) FlushIndex(x);
  CloseIndex(x);
  CloseFile(f);
  if (clash) {
    os::remove_file(temp);
    std::fprintf(stderr, "keyedtool: %s left as it was\n", indexFile.c_str());
    return 1;
  }
  const int rc = os::replace_file(temp, indexFile);
  if (rc != 0) {
    std::fprintf(stderr, "keyedtool: cannot replace %s (%d: %s)\n", indexFile.c_str(), rc, ErrorText(rc).c_str());
    os::remove_file(temp);
    return 1;
  }
  std::printf("%s: %ld keys from %s\n", indexFile.c_str(), keys, dataFile.c_str());
  return 0;
}
