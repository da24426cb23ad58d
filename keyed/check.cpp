// The file checker (see check.h): a read-only walk over an index's pages and a file's free
// chain that reports, never ends the program, and never trusts a count or a link it reads.
#include "keyed/check.h"

#include <cstring>

#include "keyed/internal.h"

namespace {

using std::to_string;

struct Walk {
  KeyIndex& x;
  CheckResult& out;
  std::vector<uint8_t> state;  // per record: 0 not reached, 1 live page, 2 free
  int leafDepth = 0;           // depth of the first leaf met
};

struct Bound {
  bool set = false;
  std::string key;
  int32_t ref = 0;
};

void Problem(CheckResult& out, const std::string& s) { out.Problems.push_back(s); }

std::string PageName(int32_t n) { return "page " + to_string(n); }

int Compare(const KeyIndex& x, const std::string& a, int32_t ra, const std::string& b, int32_t rb) {
  return CompareKeys(reinterpret_cast<const uint8_t*>(a.data()), static_cast<int>(a.size()),
                     reinterpret_cast<const uint8_t*>(b.data()), static_cast<int>(b.size()), ra, rb,
                     x.Duplicates);
}

void WalkPage(Walk& w, int32_t n, int depth, const Bound& low, const Bound& high) {
  KeyIndex& x = w.x;
  if (depth > PathLevels) {
    Problem(w.out, PageName(n) + ": the tree is deeper than " + to_string(PathLevels) + " levels");
    return;
  }
  if (n < 1 || n >= x.Pages.RecordCount) {
    Problem(w.out, PageName(n) + ": outside the file");
    return;
  }
  if (w.state[static_cast<size_t>(n)] != 0) {
    Problem(w.out, PageName(n) + ": reached twice");
    return;
  }
  w.state[static_cast<size_t>(n)] = 1;
  ++w.out.LivePages;
  static PageImage page;  // one level at a time: everything needed below is copied out first
  if (!PeekPage(x, n, page)) {
    Problem(w.out, PageName(n) + ": cannot be read");
    return;
  }
  const int count = page.ItemCount;
  if (count > PageCapacity) {
    Problem(w.out, PageName(n) + ": " + to_string(count) + " entries (at most 20)");
    return;
  }
  if (n == x.Root && count < 1) Problem(w.out, PageName(n) + ": the root has no entries");
  if (n != x.Root && count < PageMinimum)
    Problem(w.out, PageName(n) + ": " + to_string(count) + " entries (at least 10)");
  const bool leaf = page.FirstChild == 0;
  std::vector<std::string> keys(static_cast<size_t>(count) + 1);
  std::vector<int32_t> refs(static_cast<size_t>(count) + 1), children(static_cast<size_t>(count) + 1);
  children[0] = page.FirstChild;
  for (int i = 1; i <= count; ++i) {
    const KeyEntry& e = page.Entry[i];
    if (e.Key[0] > x.KeyLength)
      Problem(w.out, PageName(n) + ": entry " + to_string(i) + " has a key of " + to_string(e.Key[0]) +
                         " characters (key length " + to_string(x.KeyLength) + ")");
    keys[static_cast<size_t>(i)] = EntryKey(e).substr(0, x.KeyLength);
    refs[static_cast<size_t>(i)] = e.RecordRef;
    children[static_cast<size_t>(i)] = e.Child;
    if ((e.Child == 0) != leaf)
      Problem(w.out, PageName(n) + ": entry " + to_string(i) + " mixes leaf and inner links");
    if (i > 1 && Compare(x, keys[static_cast<size_t>(i - 1)], refs[static_cast<size_t>(i - 1)],
                         keys[static_cast<size_t>(i)], refs[static_cast<size_t>(i)]) >= 0)
      Problem(w.out, PageName(n) + ": entry " + to_string(i) + " does not sort after entry " +
                         to_string(i - 1));
    if (low.set && Compare(x, low.key, low.ref, keys[static_cast<size_t>(i)], refs[static_cast<size_t>(i)]) >= 0)
      Problem(w.out, PageName(n) + ": entry " + to_string(i) + " does not sort after its parent's bound");
    if (high.set && Compare(x, keys[static_cast<size_t>(i)], refs[static_cast<size_t>(i)], high.key, high.ref) >= 0)
      Problem(w.out, PageName(n) + ": entry " + to_string(i) + " does not sort before its parent's bound");
  }
  if (leaf) {
    if (w.leafDepth == 0) w.leafDepth = depth;
    if (depth != w.leafDepth)
      Problem(w.out, PageName(n) + ": a leaf at depth " + to_string(depth) + ", others at " +
                         to_string(w.leafDepth));
    for (int i = 1; i <= count; ++i) {
      ++w.out.Keys;
      w.out.Refs.push_back(refs[static_cast<size_t>(i)]);
    }
    return;
  }
  for (int j = 0; j <= count; ++j) {
    Bound lo = low, hi = high;
    if (j > 0) lo = {true, keys[static_cast<size_t>(j)], refs[static_cast<size_t>(j)]};
    if (j < count) hi = {true, keys[static_cast<size_t>(j + 1)], refs[static_cast<size_t>(j + 1)]};
    if (children[static_cast<size_t>(j)] == 0) continue;  // reported as mixed links above
    WalkPage(w, children[static_cast<size_t>(j)], depth + 1, lo, hi);
    if (j < count) {
      ++w.out.Keys;
      w.out.Refs.push_back(refs[static_cast<size_t>(j + 1)]);
    }
  }
}

// The free chain from FreeHead: inside the file, never a record twice or a live one, and
// FreeTotal long. Marks its records 2 in state.
void WalkFreeChain(RecordFile& f, CheckResult& out, std::vector<uint8_t>& state) {
  const std::string what = f.IsIndex ? "free page " : "free record ";
  int32_t r = f.FreeHead;
  int32_t length = 0;
  uint8_t* link = Buffer.WorkRecord;
  while (r != -1) {
    if (r < 1 || r >= f.RecordCount) {
      Problem(out, (length == 0 ? std::string("the header's FreeHead ") : "the free chain ") +
                       "links to record " + to_string(r) + ", outside the file");
      break;
    }
    if (state[static_cast<size_t>(r)] == 2) {
      Problem(out, "the free chain runs in a cycle at record " + to_string(r));
      break;
    }
    if (state[static_cast<size_t>(r)] == 1) {
      Problem(out, what + to_string(r) + " is also a live page of the index");
      break;
    }
    state[static_cast<size_t>(r)] = 2;
    ++length;
    if (os::rec_read_at(f.File, static_cast<uint32_t>(r), link) != 0) {
      Problem(out, what + to_string(r) + " cannot be read");
      break;
    }
    r = layout::GetI32(link);
  }
  out.FreeRecords = length;
  if (length != f.FreeTotal)
    Problem(out, "the free chain holds " + to_string(length) + " records, FreeTotal says " +
                     to_string(f.FreeTotal));
}

void CheckHeader(RecordFile& f, CheckResult& out) {
  if (f.FreeTotal < 0) Problem(out, "the header's FreeTotal is negative");
  if (f.IsIndex && f.RootRec != 0 && (f.RootRec < 1 || f.RootRec >= f.RecordCount))
    Problem(out, "the header's RootRec " + to_string(f.RootRec) + " is outside the file");
  // Fewer records on disk than the handle counts is normal (appended pages not written yet).
  uint32_t records = 0;
  if (os::rec_size(f.File, records) == 0 && records > static_cast<uint32_t>(f.RecordCount))
    Problem(out, "the file holds " + to_string(records) + " records, the handle " +
                     to_string(f.RecordCount));
}

}  // namespace

void CheckIndex(KeyIndex& x, CheckResult& out) {
  EnsureLayer();
  RecordFile& f = x.Pages;
  CheckHeader(f, out);
  Walk w{x, out, std::vector<uint8_t>(static_cast<size_t>(f.RecordCount > 0 ? f.RecordCount : 1), 0)};
  if (x.Root != 0) WalkPage(w, x.Root, 1, Bound(), Bound());
  out.Height = w.leafDepth;
  WalkFreeChain(f, out, w.state);
  const int64_t accounted = 1 + static_cast<int64_t>(out.LivePages) + out.FreeRecords;
  if (accounted != f.RecordCount)
    Problem(out, "live pages (" + to_string(out.LivePages) + ") + free pages (" +
                     to_string(out.FreeRecords) + ") + header = " + to_string(accounted) +
                     ", but the file has " + to_string(f.RecordCount) + " records");
}

void CheckDataFile(RecordFile& f, CheckResult& out, std::vector<bool>* free) {
  EnsureLayer();
  CheckHeader(f, out);
  std::vector<uint8_t> state(static_cast<size_t>(f.RecordCount > 0 ? f.RecordCount : 1), 0);
  WalkFreeChain(f, out, state);
  if (free != nullptr) {
    free->assign(state.size(), false);
    for (size_t i = 0; i < state.size(); ++i) (*free)[i] = state[i] == 2;
  }
}

bool OpenForCheck(RecordFile& f, const std::string& name, int recLen, bool isIndex, CheckResult& out) {
  EnsureLayer();
  f = RecordFile();
  f.IsIndex = isIndex;
  f.Name = CutName(name);
  const int rc = os::rec_open_read(f.File, name, recLen);
  if (rc != 0) {
    Problem(out, name + ": cannot be opened (" + to_string(rc) + (ErrorText(rc).empty() ? "" : ": ") +
                     ErrorText(rc) + ")");
    return false;
  }
  uint32_t records = 0;
  if (os::rec_size(f.File, records) != 0 || records == 0) {
    Problem(out, name + ": shorter than one record of " + to_string(recLen) + " bytes");
    return false;
  }
  if (records > static_cast<uint32_t>(INT32_MAX)) {
    Problem(out, name + ": too many records");
    return false;
  }
  uint8_t* w = Buffer.WorkRecord;
  if (os::rec_read_at(f.File, 0, w) != 0) {
    Problem(out, name + ": the header cannot be read");
    return false;
  }
  f.FreeHead = layout::GetI32(w + layout::kOffFreeHead);
  f.FreeTotal = layout::GetI32(w + layout::kOffFreeTotal);
  f.RootRec = layout::GetI32(w + layout::kOffRootRec);
  f.RecordLength = layout::GetI16(w + layout::kOffRecordLength);
  std::memcpy(f.DiskHeader, w, layout::kHeaderBytes);
  f.RecordCount = static_cast<int32_t>(records);
  if (f.RecordLength != recLen) {
    Problem(out, name + ": made with record length " + to_string(f.RecordLength) + ", not " +
                     to_string(recLen));
    return false;
  }
  return true;
}
