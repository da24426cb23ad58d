// The user dictionary workload (95-byte records, 8-character ids, no duplicates) on the keyed
// record files, on SQLite (a WITHOUT ROWID table keyed by the id, prepared statements, one
// transaction for bulk work) in its default settings and with exclusive locking, and on LMDB
// (one database keyed by the id; one write transaction for bulk work, one per change otherwise;
// each look-up in a read transaction of its own, renewed, so that like the keyed files it sees
// what another program wrote before it). Prints one table per N: operations per second, the
// ratios, the keyed side's page reads and writes and system calls per operation, the file sizes,
// and the log-in (open, find, read, close) on the intact dictionary and after half of it was
// deleted, each warm in the same process, warm in a new process, and cold in a new process.
// Look-ups are measured once more with the keyed files and LMDB in turns (intact, and half
// deleted), the best turn of each: on a shared machine the single runs of the table meet
// different loads; and once right after the files were dropped from the page cache.
//
// Cold means none of the files' pages in the page cache: they are dropped with
// posix_fadvise(DONTNEED) by this process while no process of the benchmark has them mapped
// (checked in /proc/self/maps; a mapped page would stay), and mincore then confirms that none
// is left. Each new-process log-in is this program run again (--login), which times only its
// own open .. close.
//
//   keyed_bench N...      (run in an empty scratch directory)
//   KEYED_BENCH_SQL=default|exclusive   SQLite in that setting only
//   KEYED_BENCH_LOOKUPS=K               K look-ups (to count system calls by difference)
#include <fcntl.h>
#include <lmdb.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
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

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// The clock is steady, so setting the system time during a run can't skew a figure.
double Seconds(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

// Present ids are even numbers; an absent id (odd) lies between two present ones.
std::string Id(int n, char prefix = 'U') {
  char buf[16];
  // Zero padding makes text order equal number order: Id(21) is U0000042. The id is exactly 8
  // characters only while 2 * n stays below 10,000,000, so n can go up to 4,999,999; the key
  // length, Record and the SQLite binds all count on 8.
  std::snprintf(buf, sizeof buf, "%c%07d", prefix, 2 * n);
  return buf;
}
std::string AbsentId(int n) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "U%07d", 2 * n + 1);
  return buf;
}

// Fills the same 95-byte image for both sides, so they store equal data. The copy takes 8 bytes
// without looking at the length, so id must hold at least that many.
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

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "keyed_bench: %s\n", what);
  std::exit(1);
}

// Only KeyedSide::Stop fills the three per-operation counts; SqlSide::Stop leaves them at 0, and
// the table prints them for the keyed side alone.
struct Result {
  double opsPerSec = 0;
  double readsPerOp = 0, writesPerOp = 0, syscallsPerOp = 0;
};

struct Workload {
  const char* name;
  Result keyed, sqlDefault, sqlExclusive, lmdb;
};

constexpr const char* kDat = "USERDTY.DAT";
constexpr const char* kIdx = "USERDTY.IDX";
constexpr const char* kSql = "users-default.db";
constexpr const char* kLmdb = "users.lmdb";
constexpr const char* kLmdbLock = "users.lmdb-lock";

// ---- The keyed side ------------------------------------------------------------------------

struct KeyedSide {
  RecordFile f;
  KeyIndex x;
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
    OpenFile(f, kDat, 95);
    OpenIndex(x, kIdx, 8, 0);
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

// ---- The SQLite side -----------------------------------------------------------------------

struct SqlSide {
  sqlite3* db = nullptr;
  sqlite3_stmt *ins = nullptr, *sel = nullptr, *walk = nullptr, *page = nullptr, *del = nullptr;
  // Set exclusive and file before Open, which reads both; Reopen relies on them staying as they
  // are.
  bool exclusive = false;
  std::string file;
  Clock::time_point t0;

  void Exec(const char* sql) {
    char* err = nullptr;
    // A failure ends the process, so callers don't check. The message may be null, hence the "?".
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
    // The synchronous and locking_mode settings belong to the connection, not the file, so they
    // are issued at every opening, Reopen included.
    Exec("PRAGMA journal_mode=DELETE");
    Exec("PRAGMA synchronous=FULL");
    if (exclusive) Exec("PRAGMA locking_mode=EXCLUSIVE");
    // The table must exist before the statements below are prepared, since preparing looks up its
    // name and columns.
    if (fresh) Exec("CREATE TABLE users(id TEXT PRIMARY KEY, rec BLOB) WITHOUT ROWID");
    Prepare("INSERT INTO users(id, rec) VALUES(?, ?)", &ins);
    Prepare("SELECT rec FROM users WHERE id = ?", &sel);
    Prepare("SELECT id, rec FROM users ORDER BY id", &walk);
    Prepare("SELECT id, rec FROM users WHERE id >= ? ORDER BY id LIMIT 8", &page);
    Prepare("DELETE FROM users WHERE id = ?", &del);
  }
  void Close() {
    // Statements go before the connection: sqlite3_close refuses to close while one is still open.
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
    // SQLITE_STATIC makes no copy, so the text must stay in place until the step is done. It does,
    // as bind and step share this call.
    sqlite3_bind_text(ins, 1, id.data(), 8, SQLITE_STATIC);
    sqlite3_bind_blob(ins, 2, rec, 95, SQLITE_TRANSIENT);
    // A duplicate id breaks the primary key, gives something other than SQLITE_DONE and ends the
    // run.
    if (sqlite3_step(ins) != SQLITE_DONE) std::exit(1);
    // Without the reset, the next call could not bind new values to the statement.
    sqlite3_reset(ins);
  }
  bool Find(const std::string& id) {
    sqlite3_bind_text(sel, 1, id.data(), 8, SQLITE_STATIC);
    const bool found = sqlite3_step(sel) == SQLITE_ROW;
    if (found) {
      // Fetches the record as GetRec does on the keyed side. The pointer holds only until the
      // reset below.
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

// ---- The LMDB side -------------------------------------------------------------------------

void Check(int rc, const char* what) {
  if (rc != 0) {
    std::fprintf(stderr, "lmdb: %s: %s\n", what, mdb_strerror(rc));
    std::exit(1);
  }
}

struct LmdbSide {
  MDB_env* env = nullptr;
  MDB_dbi dbi = 0;
  MDB_txn* reader = nullptr;  // reset between look-ups, renewed for each
  Clock::time_point t0;

  void Open(bool fresh) {
    if (fresh) {
      unlink(kLmdb);
      unlink(kLmdbLock);
    }
    Check(mdb_env_create(&env), "env");
    Check(mdb_env_set_mapsize(env, size_t{1} << 32), "mapsize");
    Check(mdb_env_open(env, kLmdb, MDB_NOSUBDIR, 0644), "open");
    MDB_txn* t = nullptr;
    Check(mdb_txn_begin(env, nullptr, 0, &t), "begin");
    Check(mdb_dbi_open(t, nullptr, 0, &dbi), "dbi");
    Check(mdb_txn_commit(t), "commit");
    Check(mdb_txn_begin(env, nullptr, MDB_RDONLY, &reader), "reader");
    mdb_txn_reset(reader);
  }
  void Close() {
    mdb_txn_abort(reader);
    reader = nullptr;
    mdb_env_close(env);
    env = nullptr;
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
  MDB_txn* Write() {
    MDB_txn* t = nullptr;
    Check(mdb_txn_begin(env, nullptr, 0, &t), "begin");
    return t;
  }
  void Put(MDB_txn* t, const std::string& id) {
    uint8_t rec[95];
    Record(id, rec);
    MDB_val k{8, const_cast<char*>(id.data())}, v{95, rec};
    Check(mdb_put(t, dbi, &k, &v, 0), "put");
  }
  bool Find(const std::string& id) {
    Check(mdb_txn_renew(reader), "renew");
    MDB_val k{8, const_cast<char*>(id.data())}, v{0, nullptr};
    const bool found = mdb_get(reader, dbi, &k, &v) == 0;
    if (found) {
      uint8_t rec[95];
      std::memcpy(rec, v.mv_data, std::min<size_t>(v.mv_size, 95));
      volatile uint8_t c = rec[0];
      (void)c;
    }
    mdb_txn_reset(reader);
    return found;
  }
};

// ---- Ordered scans, the same code for the table and the turns ----------------------------

// Every record in key order; how many were read.
long KeyedWalk(KeyedSide& k) {
  int32_t r = 0;
  std::string key;
  uint8_t rec[95];
  long walked = 0;
  ResetKey(k.x);
  for (NextKey(k.x, r, key); AccessOK; NextKey(k.x, r, key)) {
    GetRec(k.f, r, rec);
    ++walked;
  }
  return walked;
}

long LmdbWalk(LmdbSide& l) {
  long walked = 0;
  MDB_cursor* c = nullptr;
  Check(mdb_txn_renew(l.reader), "renew");
  Check(mdb_cursor_open(l.reader, l.dbi, &c), "cursor");
  MDB_val k, v;
  uint8_t rec[95];
  for (int rc = mdb_cursor_get(c, &k, &v, MDB_FIRST); rc == 0; rc = mdb_cursor_get(c, &k, &v, MDB_NEXT)) {
    std::memcpy(rec, v.mv_data, 95);
    ++walked;
  }
  mdb_cursor_close(c);
  mdb_txn_reset(l.reader);
  return walked;
}

// A page of 8 records in key order from each of `pages` ids (the probes in turn), as a list
// screen shows them.
void KeyedPages(KeyedSide& k, const std::vector<std::string>& from, int pages) {
  for (int i = 0; i < pages; ++i) {
    int32_t r = 0;
    std::string key = from[static_cast<size_t>(i) % from.size()];
    uint8_t rec[95];
    SearchKey(k.x, r, key);
    for (int s = 0; s < 8 && AccessOK; ++s) {
      NextKey(k.x, r, key);
      if (AccessOK) GetRec(k.f, r, rec);
    }
  }
}

void LmdbPages(LmdbSide& l, const std::vector<std::string>& from, int pages) {
  for (int i = 0; i < pages; ++i) {
    std::string key = from[static_cast<size_t>(i) % from.size()];
    MDB_cursor* c = nullptr;
    Check(mdb_txn_renew(l.reader), "renew");
    Check(mdb_cursor_open(l.reader, l.dbi, &c), "cursor");
    MDB_val k{8, key.data()}, v;
    uint8_t rec[95];
    int rc = mdb_cursor_get(c, &k, &v, MDB_SET_RANGE);
    for (int s = 0; s < 8 && rc == 0; ++s) {
      rc = mdb_cursor_get(c, &k, &v, MDB_NEXT);
      if (rc == 0) std::memcpy(rec, v.mv_data, 95);
    }
    mdb_cursor_close(c);
    mdb_txn_reset(l.reader);
  }
}

// ---- Log-ins -------------------------------------------------------------------------------

enum class Store { Keyed, Sql, Lmdb };
const char* StoreName(Store s) { return s == Store::Keyed ? "keyed" : s == Store::Sql ? "sqlite" : "lmdb"; }

// One log-in as the store's own reader does it, from nothing open to everything closed: ids
// that must be present (the benchmark aborts otherwise).
void LogInOnce(Store s, const std::string& id) {
  uint8_t rec[95];
  if (s == Store::Keyed) {
    RecordFile f;
    KeyIndex x;
    OpenFileRead(f, kDat, 95);
    OpenIndexRead(x, kIdx, 8, 0);
    int32_t r = 0;
    std::string key = id;
    FindKey(x, r, key);
    if (!AccessOK) std::abort();
    GetRec(f, r, rec);
    CloseIndex(x);
    CloseFile(f);
  } else if (s == Store::Sql) {
    sqlite3* db = nullptr;
    sqlite3_stmt* sel = nullptr;
    if (sqlite3_open_v2(kSql, &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) std::abort();
    if (sqlite3_prepare_v2(db, "SELECT rec FROM users WHERE id = ?", -1, &sel, nullptr) != SQLITE_OK) std::abort();
    sqlite3_bind_text(sel, 1, id.data(), 8, SQLITE_STATIC);
    if (sqlite3_step(sel) != SQLITE_ROW) std::abort();
    std::memcpy(rec, sqlite3_column_blob(sel, 0), 95);
    sqlite3_finalize(sel);
    sqlite3_close(db);
  } else {
    MDB_env* env = nullptr;
    MDB_txn* t = nullptr;
    MDB_dbi dbi = 0;
    Check(mdb_env_create(&env), "env");
    Check(mdb_env_open(env, kLmdb, MDB_NOSUBDIR | MDB_RDONLY, 0644), "open");
    Check(mdb_txn_begin(env, nullptr, MDB_RDONLY, &t), "begin");
    Check(mdb_dbi_open(t, nullptr, 0, &dbi), "dbi");
    MDB_val k{8, const_cast<char*>(id.data())}, v{0, nullptr};
    if (mdb_get(t, dbi, &k, &v) != 0 || v.mv_size != 95) std::abort();
    std::memcpy(rec, v.mv_data, 95);
    mdb_txn_abort(t);
    mdb_env_close(env);
  }
  volatile uint8_t c = rec[0];
  (void)c;
}

std::vector<const char*> Files(Store s) {
  if (s == Store::Keyed) return {kDat, kIdx};
  if (s == Store::Sql) return {kSql};
  return {kLmdb, kLmdbLock};
}

// Whether this process maps the file now.
bool MappedHere(const char* name) {
  FILE* m = std::fopen("/proc/self/maps", "r");
  if (m == nullptr) Fail("/proc/self/maps");
  char line[4096];
  const std::string tail = std::string("/") + name + "\n";
  bool found = false;
  while (!found && std::fgets(line, sizeof line, m) != nullptr) {
    const std::string l = line;
    found = l.size() >= tail.size() && l.compare(l.size() - tail.size(), tail.size(), tail) == 0;
  }
  std::fclose(m);
  return found;
}

// Pages of the file in the page cache (mincore over a mapping taken only to ask).
long ResidentPages(const char* name) {
  const int fd = open(name, O_RDONLY);
  if (fd < 0) return 0;
  struct stat st;
  long resident = 0;
  if (fstat(fd, &st) == 0 && st.st_size > 0) {
    const size_t len = static_cast<size_t>(st.st_size);
    void* p = mmap(nullptr, len, PROT_READ, MAP_SHARED, fd, 0);
    if (p != MAP_FAILED) {
      const size_t pages = (len + 4095) / 4096;
      std::vector<unsigned char> v(pages);
      if (mincore(p, len, v.data()) == 0)
        for (unsigned char b : v) resident += b & 1;
      munmap(p, len);
    }
  }
  close(fd);
  return resident;
}

// Drops the store's files from the page cache; nothing of this process maps them meanwhile. A
// page the kernel still holds on a per-CPU list is dropped only at a second try.
void Evict(Store s) {
  for (const char* name : Files(s))
    if (MappedHere(name)) Fail("a file to be evicted is still mapped");
  for (int attempt = 0; attempt < 5; ++attempt) {
    long left = 0;
    for (const char* name : Files(s)) {
      const int fd = open(name, O_RDONLY);
      if (fd < 0) continue;
      fdatasync(fd);
      posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
      close(fd);
      left += ResidentPages(name);
    }
    if (left == 0) break;
    if (attempt == 4) std::fprintf(stderr, "note: %s: %ld pages stayed cached\n", StoreName(s), left);
    usleep(2000);
  }
}

// Runs this program again for one log-in; its own time from open to close, in milliseconds, and
// the KiB it read from the disk meanwhile (its block input: unlike the time, the same whatever
// else the machine does).
double LogInNewProcess(Store s, const std::string& id, double* kib = nullptr) {
  int out[2];
  if (pipe(out) != 0) Fail("pipe");
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, out[1], 1);
  posix_spawn_file_actions_addclose(&fa, out[0]);
  std::string store = StoreName(s);
  std::string key = id;
  char flag[] = "--login";
  char exe[] = "/proc/self/exe";
  char* argv[] = {exe, flag, store.data(), key.data(), nullptr};
  pid_t pid = 0;
  if (posix_spawn(&pid, "/proc/self/exe", &fa, nullptr, argv, environ) != 0) Fail("spawn");
  posix_spawn_file_actions_destroy(&fa);
  close(out[1]);
  char buf[64] = {};
  ssize_t n = read(out[0], buf, sizeof buf - 1);
  close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (n <= 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) Fail("log-in process");
  char* rest = nullptr;
  const double ms = std::strtod(buf, &rest);
  if (kib != nullptr) *kib = std::strtod(rest, nullptr);
  return ms;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

struct LogInFigures {
  double warm = 0, fresh = 0, cold = 0;  // milliseconds, medians
  double coldKib = 0;                     // KiB read from the disk by a cold log-in, median
};

// Warm: the same process again and again (at most 2000 times or about a second). Fresh: a new
// process each time, the files cached. Cold: a new process each time, the files evicted first.
LogInFigures LogIns(Store s, const std::vector<std::string>& ids) {
  LogInFigures r;
  std::vector<double> ms;
  const Clock::time_point start = Clock::now();
  for (size_t i = 0; i < 2000 && (i < 5 || Seconds(start) < 1.0); ++i) {
    const Clock::time_point t0 = Clock::now();
    LogInOnce(s, ids[i % ids.size()]);
    ms.push_back(Seconds(t0) * 1e3);
  }
  r.warm = Median(ms);
  ms.clear();
  for (size_t i = 0; i < 31; ++i) ms.push_back(LogInNewProcess(s, ids[i % ids.size()]));
  r.fresh = Median(ms);
  ms.clear();
  std::vector<double> kib;
  for (size_t i = 0; i < 21; ++i) {
    Evict(s);
    double k = 0;
    ms.push_back(LogInNewProcess(s, ids[i % ids.size()], &k));
    kib.push_back(k);
  }
  r.cold = Median(ms);
  r.coldKib = Median(kib);
  return r;
}

// ---- The workloads -------------------------------------------------------------------------

void RunN(int n) {
  std::mt19937 rng(12345u + static_cast<unsigned>(n));
  std::vector<int> ids(static_cast<size_t>(n));
  std::iota(ids.begin(), ids.end(), 0);
  std::shuffle(ids.begin(), ids.end(), rng);
  const int flushAdds = std::min(n, 1000);
  const char* lk = std::getenv("KEYED_BENCH_LOOKUPS");
  const int lookups = lk ? std::max(1, std::atoi(lk)) : std::min(n, 200000);
  const int pages = std::min(n, 100000);
  std::vector<int> probe(static_cast<size_t>(lookups));
  for (int& p : probe) p = static_cast<int>(rng() % static_cast<unsigned>(n));
  std::vector<std::string> probeIds;
  for (int p : probe) probeIds.push_back(Id(p));
  // The log-ins ask for ids that survive the deletes (the second half of ids), the same ones
  // before and after.
  std::vector<std::string> survivors;
  for (int i = 0; i < 64; ++i) survivors.push_back(Id(ids[static_cast<size_t>(n / 2 + static_cast<int>(rng() % static_cast<unsigned>(n - n / 2)))]));

  std::vector<Workload> table = {{"bulk add, one flush", {}, {}, {}, {}},
                                 {"add, flush each", {}, {}, {}, {}},
                                 {"FindKey+GetRec present", {}, {}, {}, {}},
                                 {"FindKey+GetRec absent", {}, {}, {}, {}},
                                 {"full ordered walk", {}, {}, {}, {}},
                                 {"page of 8 from random", {}, {}, {}, {}},
                                 {"delete half, one flush", {}, {}, {}, {}}};
  long long keyedBytes = 0, sqlBytes = 0, lmdbBytes = 0;
  LogInFigures intact[3], half[3];
  int height = 0;

  // The keyed record files.
  {
    unlink(kDat);
    unlink(kIdx);
    KeyedSide k;
    MakeFile(k.f, kDat, 95);
    MakeIndex(k.x, kIdx, 8, 0);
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
    keyedBytes = FileSize(kDat) + FileSize(kIdx);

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
    if (KeyedWalk(k) != n + flushAdds) std::abort();
    table[4].keyed = k.Stop(n);

    k.Reopen();
    k.Start();
    KeyedPages(k, probeIds, pages);
    table[5].keyed = k.Stop(pages);

    CloseIndex(k.x);
    CloseFile(k.f);
    intact[0] = LogIns(Store::Keyed, survivors);
  }

  // SQLite, in both settings; the log-ins on the default one.
  const char* only = std::getenv("KEYED_BENCH_SQL");
  for (int setting = 0; setting < 2; ++setting) {
    if (only && std::strcmp(only, setting == 0 ? "default" : "exclusive") != 0) continue;
    SqlSide q;
    q.exclusive = setting == 1;
    q.file = setting == 0 ? kSql : "users-exclusive.db";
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

    q.Close();
    if (setting == 0) intact[1] = LogIns(Store::Sql, survivors);
    q.Open(false);
    q.Start();
    q.Exec("BEGIN");
    for (int i = 0; i < n / 2; ++i) q.Delete(Id(ids[static_cast<size_t>(i)]));
    q.Exec("COMMIT");
    put(6, q.Stop(n / 2));
    q.Close();
    if (setting == 0) half[1] = LogIns(Store::Sql, survivors);
  }

  // LMDB.
  {
    LmdbSide l;
    l.Open(true);
    l.Start();
    MDB_txn* t = l.Write();
    for (int id : ids) l.Put(t, Id(id));
    Check(mdb_txn_commit(t), "commit");
    table[0].lmdb = l.Stop(n);
    lmdbBytes = FileSize(kLmdb);

    l.Start();
    for (int i = 0; i < flushAdds; ++i) {
      t = l.Write();
      l.Put(t, Id(i, 'N'));
      Check(mdb_txn_commit(t), "commit");
    }
    table[1].lmdb = l.Stop(flushAdds);

    l.Reopen();
    l.Start();
    for (int p : probe)
      if (!l.Find(Id(p))) std::abort();
    table[2].lmdb = l.Stop(lookups);
    l.Reopen();
    l.Start();
    for (int p : probe)
      if (l.Find(AbsentId(p))) std::abort();
    table[3].lmdb = l.Stop(lookups);

    l.Reopen();
    l.Start();
    if (LmdbWalk(l) != n + flushAdds) std::abort();
    table[4].lmdb = l.Stop(n);

    l.Reopen();
    l.Start();
    LmdbPages(l, probeIds, pages);
    table[5].lmdb = l.Stop(pages);

    l.Close();
    intact[2] = LogIns(Store::Lmdb, survivors);
  }

  // Look-ups once more, the keyed files and LMDB in turns, so that both meet the same load of a
  // shared machine (the best turn of each counts): on the intact dictionaries, and after the
  // deletes on the ids that are left.
  double turns[2][2][2] = {};  // [intact, half deleted][keyed, lmdb][present, absent], per second
  auto inTurns = [&](double out[2][2], int from) {
    std::vector<std::string> present, absent;
    for (int i = 0; i < 20000; ++i) {
      const int at = from + static_cast<int>(rng() % static_cast<unsigned>(n - from));
      present.push_back(Id(ids[static_cast<size_t>(at)]));
      absent.push_back(AbsentId(static_cast<int>(rng() % static_cast<unsigned>(n))));
    }
    KeyedSide k;
    OpenFileRead(k.f, kDat, 95);
    OpenIndexRead(k.x, kIdx, 8, 0);
    LmdbSide l;
    l.Open(false);
    for (int turn = 0; turn < 8; ++turn)
      for (int side = 0; side < 2; ++side)
        for (int kind = 0; kind < 2; ++kind) {
          const std::vector<std::string>& probe = kind == 0 ? present : absent;
          const Clock::time_point t0 = Clock::now();
          for (const std::string& id : probe)
            if ((side == 0 ? k.Find(id) : l.Find(id)) != (kind == 0)) std::abort();
          out[side][kind] = std::max(out[side][kind], probe.size() / Seconds(t0));
        }
    l.Close();
    CloseIndex(k.x);
    CloseFile(k.f);
  };
  inTurns(turns[0], 0);

  // The ordered walk and the pages of 8 once more, the keyed files and LMDB in turns (the best
  // turn of each counts): at 10,000 records one walk takes about a millisecond, where a single
  // run says more of the machine's moment than of either store.
  double scans[2][2] = {};  // [keyed, lmdb][walk records, pages], per second
  {
    KeyedSide k;
    OpenFileRead(k.f, kDat, 95);
    OpenIndexRead(k.x, kIdx, 8, 0);
    LmdbSide l;
    l.Open(false);
    const int turnPages = std::min(pages, 20000);
    for (int turn = 0; turn < 8; ++turn)
      for (int side = 0; side < 2; ++side) {
        Clock::time_point t0 = Clock::now();
        const long walked = side == 0 ? KeyedWalk(k) : LmdbWalk(l);
        if (walked != n + flushAdds) std::abort();
        scans[side][0] = std::max(scans[side][0], walked / Seconds(t0));
        t0 = Clock::now();
        if (side == 0)
          KeyedPages(k, probeIds, turnPages);
        else
          LmdbPages(l, probeIds, turnPages);
        scans[side][1] = std::max(scans[side][1], turnPages / Seconds(t0));
      }
    l.Close();
    CloseIndex(k.x);
    CloseFile(k.f);
  }

  // Look-ups right after the files were dropped from the page cache, in a process that holds
  // them open (the first look-ups read the pages from the disk), and the same ids again warm.
  double cold[2][2] = {};  // [keyed, lmdb][cold, warm], per second
  {
    std::vector<std::string> present;
    const int many = std::min(n, 20000);
    for (int i = 0; i < many; ++i) present.push_back(Id(ids[rng() % static_cast<unsigned>(n)]));
    for (int side = 0; side < 2; ++side) {
      Evict(side == 0 ? Store::Keyed : Store::Lmdb);
      KeyedSide k;
      LmdbSide l;
      if (side == 0) {
        OpenFileRead(k.f, kDat, 95);
        OpenIndexRead(k.x, kIdx, 8, 0);
      } else {
        l.Open(false);
      }
      for (int round = 0; round < 2; ++round) {
        const Clock::time_point t0 = Clock::now();
        for (const std::string& id : present)
          if (!(side == 0 ? k.Find(id) : l.Find(id))) std::abort();
        cold[side][round] = present.size() / Seconds(t0);
      }
      if (side == 0) {
        CloseIndex(k.x);
        CloseFile(k.f);
      } else {
        l.Close();
      }
    }
  }

  // The deletes, each store's log-ins after them.
  {
    KeyedSide k;
    OpenFile(k.f, kDat, 95);
    OpenIndex(k.x, kIdx, 8, 0);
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
    half[0] = LogIns(Store::Keyed, survivors);
  }
  {
    LmdbSide l;
    l.Open(false);
    l.Start();
    MDB_txn* t = l.Write();
    for (int i = 0; i < n / 2; ++i) {
      std::string key = Id(ids[static_cast<size_t>(i)]);
      MDB_val k{8, key.data()};
      Check(mdb_del(t, l.dbi, &k, nullptr), "del");
    }
    Check(mdb_txn_commit(t), "commit");
    table[6].lmdb = l.Stop(n / 2);
    l.Close();
    half[2] = LogIns(Store::Lmdb, survivors);
  }
  inTurns(turns[1], n / 2);

  std::printf("\nN = %d   index height %d   files: keyed %.2f MB (DAT + IDX), SQLite %.2f MB, LMDB %.2f MB\n", n,
              height, keyedBytes / 1e6, sqlBytes / 1e6, lmdbBytes / 1e6);
  std::printf("%-24s %11s %11s %11s %11s %7s %7s %7s %9s %9s %9s\n", "workload", "keyed op/s", "sql-default",
              "sql-excl", "lmdb", "x dflt", "x excl", "x lmdb", "reads/op", "writes/op", "calls/op");
  // A setting not run shows as 0 with no ratio.
  auto ratio = [](double a, double b) { return b > 0 ? a / b : 0.0; };
  for (const Workload& w : table)
    std::printf("%-24s %11.0f %11.0f %11.0f %11.0f %7.2f %7.2f %7.2f %9.2f %9.2f %9.2f\n", w.name,
                w.keyed.opsPerSec, w.sqlDefault.opsPerSec, w.sqlExclusive.opsPerSec, w.lmdb.opsPerSec,
                ratio(w.keyed.opsPerSec, w.sqlDefault.opsPerSec), ratio(w.keyed.opsPerSec, w.sqlExclusive.opsPerSec),
                ratio(w.keyed.opsPerSec, w.lmdb.opsPerSec), w.keyed.readsPerOp, w.keyed.writesPerOp,
                w.keyed.syscallsPerOp);
  for (int h = 0; h < 2; ++h) {
    const double(&t)[2][2] = turns[h];
    std::printf("look-ups in turns, %-12s present: keyed %.0f/s, lmdb %.0f/s, x lmdb %.2f;  absent: keyed %.0f/s, lmdb %.0f/s, x lmdb %.2f\n",
                h == 0 ? "intact" : "half deleted", t[0][0], t[1][0], t[0][0] / t[1][0], t[0][1], t[1][1], t[0][1] / t[1][1]);
  }
  std::printf("scans in turns: ordered walk keyed %.0f/s, lmdb %.0f/s, x lmdb %.2f;  pages of 8 keyed %.0f/s, lmdb %.0f/s, x lmdb %.2f\n",
              scans[0][0], scans[1][0], scans[0][0] / scans[1][0], scans[0][1], scans[1][1], scans[0][1] / scans[1][1]);
  std::printf("look-ups after the page cache was dropped, files held open: keyed %.0f/s, lmdb %.0f/s, x lmdb %.2f;  the same again warm: keyed %.0f/s, lmdb %.0f/s\n",
              cold[0][0], cold[1][0], cold[0][0] / cold[1][0], cold[0][1], cold[1][1]);
  std::printf("log-in, ms (median; open, find, read, close)  intact / half deleted / ratio\n");
  const char* names[3] = {"keyed", "sql-default", "lmdb"};
  for (int s = 0; s < 3; ++s) {
    auto row = [&](const char* how, double a, double b) {
      std::printf("  %-12s %-22s %9.3f %9.3f %6.2fx\n", names[s], how, a, b, a > 0 ? b / a : 0);
    };
    row("warm, same process", intact[s].warm, half[s].warm);
    row("warm, new process", intact[s].fresh, half[s].fresh);
    row("cold, new process", intact[s].cold, half[s].cold);
    row("cold, KiB read", intact[s].coldKib, half[s].coldKib);
  }
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  con::open_headless();
  InitPageBuffer();
  if (argc == 4 && std::strcmp(argv[1], "--login") == 0) {
    const Store s = std::strcmp(argv[2], "keyed") == 0 ? Store::Keyed
                    : std::strcmp(argv[2], "sqlite") == 0 ? Store::Sql
                                                          : Store::Lmdb;
    struct rusage before, after;
    getrusage(RUSAGE_SELF, &before);
    const Clock::time_point t0 = Clock::now();
    LogInOnce(s, argv[3]);
    const double ms = Seconds(t0) * 1e3;
    getrusage(RUSAGE_SELF, &after);
    std::printf("%.6f %.1f\n", ms, (after.ru_inblock - before.ru_inblock) * 0.5);
    return 0;
  }
  std::vector<int> ns;
  for (int i = 1; i < argc; ++i) ns.push_back(std::atoi(argv[i]));
  if (ns.empty()) ns = {10000, 100000};
  std::printf("keyed record files against SQLite %s and LMDB %s: add with flush = %s\n", sqlite3_libversion(),
              MDB_VERSION_STRING + 5, "1000 adds, each made durable");
  for (int n : ns) RunN(n);
  return 0;
}
