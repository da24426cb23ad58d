// The file checker: walks an index from its root and a file's free chain, and reports every
// broken invariant in words. It reads through the handles as they are now (an index's buffered
// pages included) and never changes a file or the page buffer. Tests use it as their oracle;
// keyedtool check runs it on files opened for reading.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "keyed/keyed.h"

struct CheckResult {
  std::vector<std::string> Problems;  // one sentence per broken invariant; empty when sound
  long Keys = 0;                      // entries found in the index
  int Height = 0;                     // levels of the index (0 = empty)
  int32_t LivePages = 0;              // pages reached from the root
  int32_t FreeRecords = 0;            // records on the free chain
  std::vector<int32_t> Refs;          // data references of the index in key order
  bool Sound() const { return Problems.empty(); }
};

// Invariants of an index: entry counts (1..20 at the root, 10..20 elsewhere), key lengths, key
// order within pages and against the parent's bounds, one leaf depth, leaf and inner links not
// mixed, no page reached twice, the free chain inside the file and FreeTotal long, and live
// pages + free pages + header = RecordCount.
void CheckIndex(KeyIndex& x, CheckResult& out);
// Invariants of a data file: the header's fields, the free chain inside the file, without a
// cycle and FreeTotal long. free (when given) gets one flag per record: on the free chain.
void CheckDataFile(RecordFile& f, CheckResult& out, std::vector<bool>* free = nullptr);
// Opens a file for checking only (read-only, without the fatal path for a damaged header):
// false, with the reason in out and the file closed, when it cannot be checked at all. recLen is the record length
// it must have (an index: its page length).
bool OpenForCheck(RecordFile& f, const std::string& name, int recLen, bool isIndex, CheckResult& out);
