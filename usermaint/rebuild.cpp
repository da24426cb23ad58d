// Rebuilding the user dictionary's index from the live records of its data file: every record
// 1..RecordCount-1 that is not on the free chain is live, and its stored UserId is its key.
#include <vector>

#include "console/os.h"
#include "toolkit/screen.h"
#include "usermaint/usermaint.h"

int REBUILD_USER_INDEX() {
  RecordFile& f = UM.Users;
  int32_t count = f.RecordCount;
  std::vector<bool> free(static_cast<size_t>(count > 0 ? count : 1), false);
  uint8_t rec[kUserRecordSize];
  // The free chain: every link inside the file, no record twice, ends in -1.
  for (int32_t r = f.FreeHead, steps = 0; r != -1; ++steps) {
    if (r < 1 || r >= count || free[static_cast<size_t>(r)] || steps >= count) return -1;
    free[static_cast<size_t>(r)] = true;
    GetRec(f, r, rec);
    r = static_cast<int32_t>(static_cast<uint32_t>(rec[0]) | static_cast<uint32_t>(rec[1]) << 8 |
                             static_cast<uint32_t>(rec[2]) << 16 | static_cast<uint32_t>(rec[3]) << 24);
  }
  // The scratch name is claimed afresh (a link planted there is removed, never written
  // through), with the data file's mode: the two files of the pair are read by the same users.
  {
    os::remove_file(kScratchIndex);
    os::RecFile claim;
    int rc = os::rec_create_new(claim, kScratchIndex, 20 * kUserKeyLength + 185);
    if (rc != 0) os::runtime_error(rc);
    rc = os::rec_copy_mode(claim, kUserDataFile);
    if (rc != 0) os::runtime_error(rc);
    if ((rc = os::rec_close(claim)) != 0) os::runtime_error(rc);
  }
  int keys = 0;
  {
    KeyIndex work;
    MakeIndex(work, kScratchIndex, kUserKeyLength, kUserDuplicates);
    for (int32_t r = 1; r < count; ++r) {
      if (free[static_cast<size_t>(r)]) continue;
      GetRec(f, r, rec);
      UserRecord u;
      UnpackUserRecord(rec, u);
      // A blank id is no user (the form never stores one): a record that a delete cut short
      // cleared but never put on the free chain.
      if (TRIM(u.UserId).empty()) continue;
      int32_t ref = r;
      AddKey(work, ref, u.UserId);
      if (AccessOK) ++keys;  // a second record of the same id stays without a key
    }
    FlushIndex(work);
    CloseIndex(work);
  }
  int rc = os::rename_file(kScratchIndex, kUserIndexFile);
  if (rc != 0) os::runtime_error(rc);
  SYNC_DICTIONARY_DIRECTORY();
  return keys;
}
