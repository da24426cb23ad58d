// The user dictionary workload (95-byte records, 8-character ids, no duplicates) on the keyed
// record files and on SQLite (a WITHOUT ROWID table keyed by the id, prepared statements, one
// transaction for bulk work), in its default settings and with exclusive locking. Prints one
// table per N: operations per second, the ratios, the keyed side's page reads and writes and
// system calls per operation, and the file sizes.
//
//   keyed_bench N...      (run in an empty scratch directory)
#include <sqlite3.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "console/console.h"
#include "os/os.h"
#include "keyed/check.h"
#include "keyed/keyed.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

// Present ids are even numbers; an absent id (odd) lies between two present ones.
std::string Id(int n, char prefix = 'U') {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%c%07d", prefix, 2 * n);
  return buf;
}
std::string AbsentId(int n) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "U%07d", 2 * n + 1);
  return buf;
}

void Record(const std::string& id, uint8_t rec[95]) {
  std::memset(rec, ' ', 95);
  rec[4] = 8;
  std::memcpy(rec + 5, id.data(), 8);
  rec[13] = 10;
  rec[14] = 30;
}

long long FileSize(const char* name) {
  struct stat st;
  return stat(name, &st) == 0 ? static_cast<long long>(st.st_size) : 0;
}

struct Result {
  double opsPerSec = 0;
  double readsPerOp = 0, writesPerOp = 0, syscallsPerOp = 0;
};

struct Workload {
  const char* name;
  Result keyed, sqlDefault, sqlExclusive;
};

// ---- The keyed side ------------------------------------------------------------------------

struct KeyedSide {
  RecordFile f;
  KeyIndex x;
  long ops = 0;
  os::IoCounts before;
  Clock::time_point t0;

  void Start() {
    os::reset_io_counts();
    t0 = Clock::now();
  }
  Result Stop(long n) {
    const double s = Seconds(t0);
    os::IoCounts c = os::io_counts();
    Result r;
    r.opsPerSec = n / s;
    r.readsPerOp = static_cast<double>(c.reads) / n;
    r.writesPerOp = static_cast<double>(c.writes) / n;
    r.syscallsPerOp = static_cast<double>(c.calls) / n;
    return r;
  }
  void Reopen() {
    CloseIndex(x);
    CloseFile(f);
    OpenFile(f, "USERDTY.DAT", 95);
    OpenIndex(x, "USERDTY.IDX", 8, 0);
  }
  void Add(const std::string& id) {
    uint8_t rec[95];
    Record(id, rec);
    int32_t r = 0;
    AddRec(f, r, rec);
    std::string key = id;
    AddKey(x, r, key);
  }
  bool Find(const std::string& id) {
    int32_t r = 0;
    std::string key = id;
    FindKey(x, r, key);
    if (!AccessOK) return false;
    uint8_t rec[95];
    GetRec(f, r, rec);
    return true;
  }
};

// A log-in as menuexec does it: open the pair, FindKey, GetRec, close. Cold: the files' pages
// dropped from the page cache first, as for a new process. Warm: the same process again. Returns the median in milliseconds.
void DropCached(const char* name) {
  int fd = open(name, O_RDONLY);
  if (fd < 0) return;
  posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
  close(fd);
}
// Reads the whole file, bringing it back into the page cache.
void Warm(const char* name) {
  int fd = open(name, O_RDONLY);
  if (fd < 0) return;
  static char buf[1 << 16];
  while (read(fd, buf, sizeof buf) > 0) {
  }
  close(fd);
}
// fresh: without the mappings kept of the files closed, as in a new process.
double LogInMs(const std::vector<int>& probe, bool fresh, bool cold, int times) {
  std::vector<double> ms;
  for (int i = 0; i < times; ++i) {
    if (fresh) {
      os::set_record_mapping(false);
      os::set_record_mapping(true);
    }
    if (cold) {
      DropCached("USERDTY.DAT");
      DropCached("USERDTY.IDX");
    }
    const Clock::time_point t0 = Clock::now();
    RecordFile f;
    KeyIndex x;
    OpenFile(f, "USERDTY.DAT", 95);
    OpenIndex(x, "USERDTY.IDX", 8, 0);
    int32_t r = 0;
    std::string key = Id(probe[static_cast<size_t>(i) % probe.size()]);
    FindKey(x, r, key);
    if (!AccessOK) std::abort();
    uint8_t rec[95];
    GetRec(f, r, rec);
    CloseIndex(x);
    CloseFile(f);
    ms.push_back(Seconds(t0) * 1e3);
  }
  std::sort(ms.begin(), ms.end());
  return ms[ms.size() / 2];
}

// ---- The SQLite side -----------------------------------------------------------------------

struct SqlSide {
  sqlite3* db = nullptr;
  sqlite3_stmt *ins = nullptr, *sel = nullptr, *walk = nullptr, *page = nullptr, *del = nullptr;
  bool exclusive = false;
  std::string file;
  Clock::time_point t0;

  void Exec(const char* sql) {
    char* err = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
      std::fprintf(stderr, "sqlite: %s: %s\n", sql, err ? err : "?");
      std::exit(1);
    }
  }
  void Prepare(const char* sql, sqlite3_stmt** s) {
    if (sqlite3_prepare_v2(db, sql, -1, s, nullptr) != SQLITE_OK) {
      std::fprintf(stderr, "sqlite: %s: %s\n", sql, sqlite3_errmsg(db));
      std::exit(1);
    }
  }
  void Open(bool fresh) {
    if (fresh) {
      unlink(file.c_str());
    }
    if (sqlite3_open(file.c_str(), &db) != SQLITE_OK) std::exit(1);
    Exec("PRAGMA journal_mode=DELETE");
    Exec("PRAGMA synchronous=FULL");
    if (exclusive) Exec("PRAGMA locking_mode=EXCLUSIVE");
    if (fresh) Exec("CREATE TABLE users(id TEXT PRIMARY KEY, rec BLOB) WITHOUT ROWID");
    Prepare("INSERT INTO users(id, rec) VALUES(?, ?)", &ins);
    Prepare("SELECT rec FROM users WHERE id = ?", &sel);
    Prepare("SELECT id, rec FROM users ORDER BY id", &walk);
    Prepare("SELECT id, rec FROM users WHERE id >= ? ORDER BY id LIMIT 8", &page);
    Prepare("DELETE FROM users WHERE id = ?", &del);
  }
  void Close() {
    for (sqlite3_stmt* s : {ins, sel, walk, page, del}) sqlite3_finalize(s);
    sqlite3_close(db);
    db = nullptr;
  }
  void Reopen() {
    Close();
    Open(false);
  }
  void Start() { t0 = Clock::now(); }
  Result Stop(long n) {
    Result r;
    r.opsPerSec = n / Seconds(t0);
    return r;
  }
  void Add(const std::string& id) {
    uint8_t rec[95];
    Record(id, rec);
    sqlite3_bind_text(ins, 1, id.data(), 8, SQLITE_STATIC);
    sqlite3_bind_blob(ins, 2, rec, 95, SQLITE_TRANSIENT);
    if (sqlite3_step(ins) != SQLITE_DONE) std::exit(1);
    sqlite3_reset(ins);
  }
  bool Find(const std::string& id) {
    sqlite3_bind_text(sel, 1, id.data(), 8, SQLITE_STATIC);
    const bool found = sqlite3_step(sel) == SQLITE_ROW;
    if (found) {
      volatile const void* b = sqlite3_column_blob(sel, 0);
      (void)b;
    }
    sqlite3_reset(sel);
    return found;
  }
  void Delete(const std::string& id) {
    sqlite3_bind_text(del, 1, id.data(), 8, SQLITE_STATIC);
    if (sqlite3_step(del) != SQLITE_DONE) std::exit(1);
    sqlite3_reset(del);
  }
};

// ---- The workloads -------------------------------------------------------------------------

void RunN(int n) {
  std::mt19937 rng(12345u + static_cast<unsigned>(n));
  std::vector<int> ids(static_cast<size_t>(n));
  std::iota(ids.begin(), ids.end(), 0);
  std::shuffle(ids.begin(), ids.end(), rng);
  const int flushAdds = std::min(n, 1000);
  // KEYED_BENCH_LOOKUPS sets the number of lookups (to count system calls by difference).
  const char* lk = std::getenv("KEYED_BENCH_LOOKUPS");
  const int lookups = lk ? std::max(1, std::atoi(lk)) : std::min(n, 200000);
  const int pages = std::min(n, 100000);
  std::vector<int> probe(static_cast<size_t>(lookups));
  for (int& p : probe) p = static_cast<int>(rng() % static_cast<unsigned>(n));

  std::vector<Workload> table = {{"bulk add, one flush", {}, {}, {}},
                                 {"add, flush each", {}, {}, {}},
                                 {"FindKey+GetRec present", {}, {}, {}},
                                 {"FindKey+GetRec absent", {}, {}, {}},
                                 {"full ordered walk", {}, {}, {}},
                                 {"page of 8 from random", {}, {}, {}},
                                 {"delete half, one flush", {}, {}, {}}};
  long long keyedBytes = 0, sqlBytes = 0;
  double warmMs = 0, freshMs = 0, coldMs = 0;
  int height = 0;

  // The keyed record files.
  {
    unlink("USERDTY.DAT");
    unlink("USERDTY.IDX");
    KeyedSide k;
    MakeFile(k.f, "USERDTY.DAT", 95);
    MakeIndex(k.x, "USERDTY.IDX", 8, 0);
    k.Start();
    for (int id : ids) k.Add(Id(id));
    FlushIndex(k.x);
    FlushFile(k.f);
    table[0].keyed = k.Stop(n);
    {
      CheckResult c;
      CheckIndex(k.x, c);
      height = c.Height;
      if (!c.Sound()) std::abort();
    }
    keyedBytes = FileSize("USERDTY.DAT") + FileSize("USERDTY.IDX");

    k.Start();
    for (int i = 0; i < flushAdds; ++i) {
      k.Add(Id(i, 'N'));
      FlushFile(k.f);
      FlushIndex(k.x);
    }
    table[1].keyed = k.Stop(flushAdds);

    k.Reopen();
    k.Start();
    for (int p : probe)
      if (!k.Find(Id(p))) std::abort();
    table[2].keyed = k.Stop(lookups);
    k.Reopen();
    k.Start();
    for (int p : probe)
      if (k.Find(AbsentId(p))) std::abort();
    table[3].keyed = k.Stop(lookups);

    k.Reopen();
    k.Start();
    {
      int32_t r = 0;
      std::string key;
      uint8_t rec[95];
      long walked = 0;
      ResetKey(k.x);
      for (NextKey(k.x, r, key); AccessOK; NextKey(k.x, r, key)) {
        GetRec(k.f, r, rec);
        ++walked;
      }
      if (walked != n + flushAdds) std::abort();
    }
    table[4].keyed = k.Stop(n);

    k.Reopen();
    k.Start();
    for (int i = 0; i < pages; ++i) {
      int32_t r = 0;
      std::string key = Id(probe[static_cast<size_t>(i) % probe.size()]);
      uint8_t rec[95];
      SearchKey(k.x, r, key);
      for (int s = 0; s < 8 && AccessOK; ++s) {
        NextKey(k.x, r, key);
        if (AccessOK) GetRec(k.f, r, rec);
      }
    }
    table[5].keyed = k.Stop(pages);

    // Log-in on the dictionary as it stands, before the deletes (whose free records the opens
    // check).
    CloseIndex(k.x);
    CloseFile(k.f);
    warmMs = LogInMs(probe, false, false, 2000);
    freshMs = LogInMs(probe, true, false, 2000);
    coldMs = LogInMs(probe, true, true, 50);
    Warm("USERDTY.DAT");
    Warm("USERDTY.IDX");
    OpenFile(k.f, "USERDTY.DAT", 95);
    OpenIndex(k.x, "USERDTY.IDX", 8, 0);
    k.Start();
    for (int i = 0; i < n / 2; ++i) {
      int32_t r = 0;
      std::string key = Id(ids[static_cast<size_t>(i)]);
      DeleteKey(k.x, r, key);
      if (!AccessOK) std::abort();
      DeleteRec(k.f, r);
    }
    FlushIndex(k.x);
    FlushFile(k.f);
    table[6].keyed = k.Stop(n / 2);
    CloseIndex(k.x);
    CloseFile(k.f);

  }

  // SQLite, in both settings.
  // KEYED_BENCH_SQL=default or exclusive runs SQLite in that setting only.
  const char* only = std::getenv("KEYED_BENCH_SQL");
  for (int setting = 0; setting < 2; ++setting) {
    if (only && std::strcmp(only, setting == 0 ? "default" : "exclusive") != 0) continue;
    SqlSide q;
    q.exclusive = setting == 1;
    q.file = setting == 0 ? "users-default.db" : "users-exclusive.db";
    q.Open(true);
    auto put = [&](int row, Result r) { (setting == 0 ? table[row].sqlDefault : table[row].sqlExclusive) = r; };
    q.Start();
    q.Exec("BEGIN");
    for (int id : ids) q.Add(Id(id));
    q.Exec("COMMIT");
    put(0, q.Stop(n));
    if (setting == 0) sqlBytes = FileSize(q.file.c_str());

    q.Start();
    for (int i = 0; i < flushAdds; ++i) q.Add(Id(i, 'N'));
    put(1, q.Stop(flushAdds));

    q.Reopen();
    q.Start();
    for (int p : probe)
      if (!q.Find(Id(p))) std::abort();
    put(2, q.Stop(lookups));
    q.Reopen();
    q.Start();
    for (int p : probe)
      if (q.Find(AbsentId(p))) std::abort();
    put(3, q.Stop(lookups));

    q.Reopen();
    q.Start();
    {
      long walked = 0;
      while (sqlite3_step(q.walk) == SQLITE_ROW) {
        volatile const void* b = sqlite3_column_blob(q.walk, 1);
        (void)b;
        ++walked;
      }
      sqlite3_reset(q.walk);
      if (walked != n + flushAdds) std::abort();
    }
    put(4, q.Stop(n));

    q.Reopen();
    q.Start();
    for (int i = 0; i < pages; ++i) {
      std::string key = Id(probe[static_cast<size_t>(i) % probe.size()]);
      sqlite3_bind_text(q.page, 1, key.data(), 8, SQLITE_STATIC);
      while (sqlite3_step(q.page) == SQLITE_ROW) {
        volatile const void* b = sqlite3_column_blob(q.page, 1);
        (void)b;
      }
      sqlite3_reset(q.page);
    }
    put(5, q.Stop(pages));

    q.Reopen();
    q.Start();
    q.Exec("BEGIN");
    for (int i = 0; i < n / 2; ++i) q.Delete(Id(ids[static_cast<size_t>(i)]));
    q.Exec("COMMIT");
    put(6, q.Stop(n / 2));
    q.Close();
  }

  std::printf("\nN = %d   index height %d   files: keyed %.2f MB (DAT + IDX), SQLite %.2f MB\n", n, height,
              keyedBytes / 1e6, sqlBytes / 1e6);
  std::printf("%-24s %12s %12s %12s %8s %8s %9s %9s %9s\n", "workload", "keyed op/s", "sql-default",
              "sql-excl", "x dflt", "x excl", "reads/op", "writes/op", "calls/op");
  for (const Workload& w : table)
    std::printf("%-24s %12.0f %12.0f %12.0f %8.2f %8.2f %9.2f %9.2f %9.2f\n", w.name, w.keyed.opsPerSec,
                w.sqlDefault.opsPerSec, w.sqlExclusive.opsPerSec, w.keyed.opsPerSec / w.sqlDefault.opsPerSec,
                w.keyed.opsPerSec / w.sqlExclusive.opsPerSec, w.keyed.readsPerOp, w.keyed.writesPerOp,
                w.keyed.syscallsPerOp);
  std::printf("%-24s warm %.3f ms, warm in a new process %.3f ms, cold %.3f ms (median; open, FindKey, GetRec, close)\n",
              "log-in", warmMs, freshMs, coldMs);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  con::open_headless();
  InitPageBuffer();
  std::vector<int> ns;
  for (int i = 1; i < argc; ++i) ns.push_back(std::atoi(argv[i]));
  if (ns.empty()) ns = {10000, 100000};
  std::printf("keyed record files against SQLite %s: add with flush = %s; lookups after a cold reopen\n",
              sqlite3_libversion(), "1000 adds, each made durable");
  for (int n : ns) RunN(n);
  return 0;
}
