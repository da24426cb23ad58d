// Reading a data file as its callers need it without knowing its layout: the walk over the live
// records (everything not on the free chain) and the check of a file's stored record length.
#include <vector>

#include "keyed/internal.h"

static_assert(layout::PageBytes(8) == IndexRecordLength(8) && layout::PageBytes(255) == IndexRecordLength(255),
              "the public index record length is the page layout's");

bool ForEachLiveRecord(RecordFile& f, const std::function<void(int32_t r, const uint8_t* rec)>& visit) {
  WriteGatheredOf(f);
  const int32_t count = f.RecordCount;
  std::vector<bool> free(static_cast<size_t>(count > 0 ? count : 1), false);
  std::vector<uint8_t> rec(static_cast<size_t>(f.RecordLength > 0 ? f.RecordLength : 1));
  for (int32_t r = f.FreeHead, steps = 0; r != -1; ++steps) {
    if (r < 1 || r >= count || free[static_cast<size_t>(r)] || steps >= count) return false;
    free[static_cast<size_t>(r)] = true;
    GetRec(f, r, rec.data());
    r = layout::GetI32(rec.data() + layout::kOffFreeLink);
  }
  for (int32_t r = 1; r < count; ++r) {
    if (free[static_cast<size_t>(r)]) continue;
    GetRec(f, r, rec.data());
    visit(r, rec.data());
  }
  return true;
}

bool HasRecordLength(const std::string& name, int recLen) {
  WriteGathered();
  os::RecFile f;
  if (os::rec_open_read(f, name, layout::kHeaderBytes) != 0) return false;
  uint8_t head[layout::kHeaderBytes];
  const int rc = os::rec_read_at(f, 0, head);
  os::rec_close(f);
  return rc == 0 && layout::GetI16(head + layout::kOffRecordLength) == recLen;
}
