// Rebuilding the user dictionary's index from the live records of its data file: each live
// record's stored UserId is its key.
#include <string>
#include <utility>
#include <vector>

#include "os/os.h"
#include "toolkit/screen.h"
#include "usermaint/usermaint.h"

int REBUILD_USER_INDEX() {
  RecordFile& f = usermaint::UM.Users;
  std::vector<std::pair<int32_t, std::string>> live;  // record and stored UserId
  auto keep = [&](int32_t r, const uint8_t* rec) {
    UserRecord u;
    UnpackUserRecord(rec, u);
    live.emplace_back(r, u.UserId);
  };
  if (!ForEachLiveRecord(f, keep)) return -1;
  // The scratch name is claimed afresh (a link planted there is removed, never written
  // through), with the data file's mode: the two files of the pair are read by the same users.
  {
    os::remove_file(kScratchIndex);
    os::RecFile claim;
    int rc = os::rec_create_new(claim, kScratchIndex, IndexRecordLength(kUserKeyLength));
    if (rc != 0) os::runtime_error(rc);
    rc = os::rec_copy_mode(claim, kUserDataFile);
    if (rc != 0) os::runtime_error(rc);
    if ((rc = os::rec_close(claim)) != 0) os::runtime_error(rc);
  }
  int keys = 0;
  {
    KeyIndex work;
    MakeIndex(work, kScratchIndex, kUserKeyLength, kUserDuplicates);
    for (auto& [r, id] : live) {
      // A blank id is no user (the form never stores one): a record that a delete cut short
      // cleared but never put on the free chain.
      if (TRIM(id).empty()) continue;
      int32_t ref = r;
      AddKey(work, ref, id);
      if (AccessOK) ++keys;  // a second record of the same id stays without a key
    }
    FlushIndex(work);
    CloseIndex(work);
  }
  int rc = os::replace_file(kScratchIndex, kUserIndexFile);
  if (rc != 0) os::runtime_error(rc);
  return keys;
}
