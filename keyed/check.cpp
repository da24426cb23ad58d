// The file checker (see check.h): a read-only walk over an index's pages and a file's free
// chain that reports, never ends the program, and never trusts a count or a link it reads.
#include "keyed/check.h"

#include <cstring>
#include <deque>

#include "keyed/internal.h"

namespace {

using std::to_string;

// What one CheckIndex call carries down the recursion. state outlives the tree walk: WalkFreeChain
// takes it next, to tell a free link into a live page from a good one.
struct Walk {
  KeyIndex& x;
  CheckResult& out;
  std::vector<uint8_t> state;   // per record: 0 not reached, 1 live page, 2 free
  int64_t diskRecords;          // the file's size in records
  int leafDepth = 0;            // depth of the first leaf met
  std::deque<PageImage> pages;  // the page of each level being walked (stable addresses)
};

// The entry a subtree's keys must sort after (low) or before (high); none at the edges.
struct Bound {
  // Points into the parent level's copy in Walk::pages, so it holds only while that level is being
  // walked.
  const KeyEntry* entry = nullptr;
};

void Problem(CheckResult& out, const std::string& s) { out.Problems.push_back(s); }

std::string PageName(int32_t n) { return "page " + to_string(n); }

// Key[0] is the key's length and the characters start at Key[1]. Callers report any result of 0 or
// more, so two equal entries count as out of order too.
int Compare(const KeyIndex& x, const KeyEntry& a, const KeyEntry& b) {
  return CompareKeys(a.Key + 1, a.Key[0], b.Key + 1, b.Key[0], a.RecordRef, b.RecordRef, x.Duplicates);
}

// Walks the subtree at page n in key order. A fault that makes the page unusable ends this subtree
// only; any other is noted and the walk goes on, so one run can report many.
void WalkPage(Walk& w, int32_t n, int depth, const Bound& low, const Bound& high) {
  KeyIndex& x = w.x;
  if (depth > PathLevels) {
    Problem(w.out, PageName(n) + ": the tree is deeper than " + to_string(PathLevels) + " levels");
    return;
  }
  // Record 0 is the header, never a page. This test must precede the use of n as an index into
  // state.
  if (n < 1 || n >= x.Pages.RecordCount) {
    Problem(w.out, PageName(n) + ": outside the file");
    return;
  }
  if (w.state[static_cast<size_t>(n)] != 0) {
    Problem(w.out, PageName(n) + ": reached twice");
    return;
  }
  // Marked before the page is read and its children are followed, so a link from below back to
  // this page is reported instead of walked for ever.
  w.state[static_cast<size_t>(n)] = 1;
  ++w.out.LivePages;
  // Each level keeps its own copy of its page while the levels below are walked.
  if (w.pages.size() < static_cast<size_t>(depth) + 1) w.pages.resize(static_cast<size_t>(depth) + 1);
  // The root is at depth 1, so element 0 stays unused. Growing a deque at its end leaves
  // references to its elements valid; the levels above still hold such references and bounds while
  // this one is added.
  PageImage& page = w.pages[static_cast<size_t>(depth)];
  if (!PeekPage(x, n, page, w.diskRecords)) {
    Problem(w.out, PageName(n) + ": cannot be read");
    return;
  }
  const int count = page.ItemCount;
  // The loops below index Entry up to count, so a count beyond the capacity ends the page here,
  // while one that is too small is only reported.
  if (count > PageCapacity) {
    Problem(w.out, PageName(n) + ": " + to_string(count) + " entries (at most 20)");
    return;
  }
  if (n == x.Root && count < 1) Problem(w.out, PageName(n) + ": the root has no entries");
  if (n != x.Root && count < PageMinimum)
    Problem(w.out, PageName(n) + ": " + to_string(count) + " entries (at least 10)");
  const bool leaf = page.FirstChild == 0;
  for (int i = 1; i <= count; ++i) {
    KeyEntry& e = page.Entry[i];
    if (e.Key[0] > x.KeyLength) {
      Problem(w.out, PageName(n) + ": entry " + to_string(i) + " has a key of " + to_string(e.Key[0]) +
                         " characters (key length " + to_string(x.KeyLength) + ")");
      // Cut in this walk's copy, after the report, so that the comparisons below, and those in
      // child pages that take this entry as a bound, stay within the key length.
      e.Key[0] = x.KeyLength;
    }
    if ((e.Child == 0) != leaf)
      Problem(w.out, PageName(n) + ": entry " + to_string(i) + " mixes leaf and inner links");
    if (i > 1 && Compare(x, page.Entry[i - 1], e) >= 0)
      Problem(w.out, PageName(n) + ": entry " + to_string(i) + " does not sort after entry " +
                         to_string(i - 1));
    if (low.entry != nullptr && Compare(x, *low.entry, e) >= 0)
      Problem(w.out, PageName(n) + ": entry " + to_string(i) + " does not sort after its parent's bound");
    if (high.entry != nullptr && Compare(x, e, *high.entry) >= 0)
      Problem(w.out, PageName(n) + ": entry " + to_string(i) + " does not sort before its parent's bound");
  }
  if (leaf) {
    // 0 can mean "no leaf yet" because depths start at 1. The first leaf met sets the depth the
    // others are held to, and CheckIndex returns it as Height.
    if (w.leafDepth == 0) w.leafDepth = depth;
    if (depth != w.leafDepth)
      Problem(w.out, PageName(n) + ": a leaf at depth " + to_string(depth) + ", others at " +
                         to_string(w.leafDepth));
    for (int i = 1; i <= count; ++i) {
      ++w.out.Keys;
      w.out.Refs.push_back(page.Entry[i].RecordRef);
    }
    return;
  }
  for (int j = 0; j <= count; ++j) {
    // Bounds point into this level's copy, which the walk below leaves alone.
    PageImage& here = w.pages[static_cast<size_t>(depth)];
    // With 2 entries, child 0 lies between the inherited low and entry 1, child 1 between entries
    // 1 and 2, child 2 between entry 2 and the inherited high. The outer bounds thus reach down to
    // the leaves at the edges.
    const Bound lo = j > 0 ? Bound{&here.Entry[j]} : low;
    const Bound hi = j < count ? Bound{&here.Entry[j + 1]} : high;
    const int32_t child = ChildOf(here, j);
    if (child != 0) WalkPage(w, child, depth + 1, lo, hi);  // 0: reported as mixed links above
    // Entry j + 1 is recorded after child j and before the next child, which puts Refs in key
    // order.
    if (j < count) {
      ++w.out.Keys;
      w.out.Refs.push_back(w.pages[static_cast<size_t>(depth)].Entry[j + 1].RecordRef);
    }
  }
}

// The free chain from FreeHead: inside the file, never a record twice or a live one, and
// FreeTotal long. Marks its records 2 in state.
void WalkFreeChain(RecordFile& f, CheckResult& out, std::vector<uint8_t>& state) {
  const std::string what = f.IsIndex ? "free page " : "free record ";
  int32_t r = f.FreeHead;
  int32_t length = 0;
  uint8_t* link = keyed::Buffer.WorkRecord;
  while (r != -1) {
    // As in WalkPage, the range test comes first because r indexes state below.
    if (r < 1 || r >= f.RecordCount) {
      Problem(out, (length == 0 ? std::string("the header's FreeHead ") : "the free chain ") +
                       "links to record " + to_string(r) + ", outside the file");
      break;
    }
    // A chain 5, 8, 5 marks 5 and 8, then finds 5 marked already and stops with length 2. Without
    // the marks the loop would not end.
    if (state[static_cast<size_t>(r)] == 2) {
      Problem(out, "the free chain runs in a cycle at record " + to_string(r));
      break;
    }
    // Can be true only after WalkPage has filled state; for a data file state starts as all 0.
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
  // Also reached after a break, with length counting the records up to there, so a broken chain
  // often gives this second problem as well.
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

// The tree is walked before the free chain, which needs its marks. WriteGathered comes first
// because WalkFreeChain reads with os::rec_read_at and not through GetRec, which sees to gathered
// records itself.
void CheckIndex(KeyIndex& x, CheckResult& out) {
  WriteGathered();
  EnsureLayer();
  RecordFile& f = x.Pages;
  CheckHeader(f, out);
  uint32_t disk = 0;
  if (os::rec_size(f.File, disk) != 0) disk = 0;
  Walk w{x, out, std::vector<uint8_t>(static_cast<size_t>(f.RecordCount > 0 ? f.RecordCount : 1), 0),
         disk, 0, {}};
  if (x.Root != 0) WalkPage(w, x.Root, 1, Bound(), Bound());
  out.Height = w.leafDepth;
  WalkFreeChain(f, out, w.state);
  // The 1 is the header: 5 live and 2 free pages account for 8 records. A page that is neither
  // reached from the root nor on the free chain shows up only in this sum.
  const int64_t accounted = 1 + static_cast<int64_t>(out.LivePages) + out.FreeRecords;
  if (accounted != f.RecordCount)
    Problem(out, "live pages (" + to_string(out.LivePages) + ") + free pages (" +
                     to_string(out.FreeRecords) + ") + header = " + to_string(accounted) +
                     ", but the file has " + to_string(f.RecordCount) + " records");
}

void CheckDataFile(RecordFile& f, CheckResult& out, std::vector<bool>* free) {
  WriteGathered();
  EnsureLayer();
  CheckHeader(f, out);
  std::vector<uint8_t> state(static_cast<size_t>(f.RecordCount > 0 ? f.RecordCount : 1), 0);
  WalkFreeChain(f, out, state);
  if (free != nullptr) {
    free->assign(state.size(), false);
    // After a broken chain only the records reached before the break are flagged.
    for (size_t i = 0; i < state.size(); ++i) (*free)[i] = state[i] == 2;
  }
}

bool OpenForCheck(RecordFile& f, const std::string& name, int recLen, bool isIndex, CheckResult& out) {
  WriteGathered();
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
  // For failures once the file is open; the return above has nothing to close.
  auto fail = [&](const std::string& why) {
    Problem(out, name + ": " + why);
    os::rec_close(f.File);
    return false;
  };
  uint32_t records = 0;
  if (os::rec_size(f.File, records) != 0 || records == 0)
    return fail("shorter than one record of " + to_string(recLen) + " bytes");
  // Record numbers are int32_t, so a larger count would not fit RecordCount below.
  if (records > static_cast<uint32_t>(INT32_MAX)) return fail("too many records");
  uint8_t* w = keyed::Buffer.WorkRecord;
  if (os::rec_read_at(f.File, 0, w) != 0) return fail("the header cannot be read");
  // These fields are taken as they stand, for CheckHeader and WalkFreeChain to report on. Only a
  // wrong record length refuses the file, since the place of each record depends on it.
  f.FreeHead = layout::GetI32(w + layout::kOffFreeHead);
  f.FreeTotal = layout::GetI32(w + layout::kOffFreeTotal);
  f.RootRec = layout::GetI32(w + layout::kOffRootRec);
  f.RecordLength = layout::GetI16(w + layout::kOffRecordLength);
  // WriteHeader compares the handle's fields with these bytes and writes nothing while they agree.
  std::memcpy(f.DiskHeader, w, layout::kHeaderBytes);
  f.RecordCount = static_cast<int32_t>(records);
  if (f.RecordLength != recLen)
    return fail("made with record length " + to_string(f.RecordLength) + ", not " + to_string(recLen));
  return true;
}
