// Saving and deleting users so that every change is durable when the form starts its next cycle,
// and so that a program killed at any moment leaves both files sound:
//
// - The data file is changed first on a save and last on a delete, so that no key ever names a
//   record that is not live. A killed save or delete leaves at worst one live record that no key
//   names, which nothing reads.
// - A new user that takes the head of the free chain carries the chain's next link in its
//   Status field (AddRec writes it), so that until the header is written the record still reads
//   as a sound member of the free chain that the header on disk describes.
// - The index is never changed in place: the change is made in a copy, committed, and the copy
//   replaces USERDTY.IDX by a rename, so USERDTY.IDX is always a whole tree, old or new.
#include <cstring>

#include "console/os.h"
#include "usermaint/usermaint.h"

namespace {

void CopyFileWhole(const std::string& from, const std::string& to, int recLen) {
  os::RecFile in, out;
  int rc = os::rec_open_read(in, from, recLen);
  if (rc != 0) os::runtime_error(rc);
  // The copy is made afresh under a name nothing else holds (a link planted there is removed,
  // never written through), and takes the mode of the file it will replace.
  os::remove_file(to);
  rc = os::rec_create_new(out, to, recLen);
  if (rc != 0) os::runtime_error(rc);
  rc = os::rec_copy_mode(out, from);
  if (rc != 0) os::runtime_error(rc);
  uint32_t records = 0;
  rc = os::rec_size(in, records);
  if (rc != 0) os::runtime_error(rc);
  std::string buf(static_cast<size_t>(recLen), '\0');
  for (uint32_t r = 0; r < records; ++r) {
    if ((rc = os::rec_read_at(in, r, buf.data())) != 0) os::runtime_error(rc);
    if ((rc = os::rec_write_at(out, r, buf.data())) != 0) os::runtime_error(rc);
  }
  os::rec_close(in);
  if ((rc = os::rec_close(out)) != 0) os::runtime_error(rc);
}

// Adds or removes one key through a copy of the index that then replaces it.
void ChangeIndex(bool add, int32_t ref, const std::string& userId) {
  UM.IndexOpen = false;
  CloseIndex(UM.UserIndex);
  CopyFileWhole(kUserIndexFile, kScratchIndex, IndexRecordLength(kUserKeyLength));
  {
    KeyIndex work;
    OpenIndex(work, kScratchIndex, kUserKeyLength, kUserDuplicates);
    std::string key = userId;
    if (add)
      AddKey(work, ref, key);
    else
      DeleteKey(work, ref, key);
    FlushIndex(work);
    CloseIndex(work);
  }
  int rc = os::replace_file(kScratchIndex, kUserIndexFile);
  if (rc != 0) os::runtime_error(rc);
  OpenIndex(UM.UserIndex, kUserIndexFile, kUserKeyLength, kUserDuplicates);
  if (!AccessOK) os::runtime_error(AccessError);
  UM.IndexOpen = true;
}


}  // namespace

void SAVE_USER() {
  uint8_t buf[kUserRecordSize];
  if (UM.Existing) {
    PackUserRecord(UM.Record, buf);
    PutRec(UM.Users, UM.Ref, buf);
    FlushFile(UM.Users);
    FlushIndex(UM.UserIndex);
    return;
  }
  PackUserRecord(UM.Record, buf);
  AddRec(UM.Users, UM.Ref, buf);
  FlushFile(UM.Users);
  ChangeIndex(true, UM.Ref, UM.Record.UserId);
}

bool DELETE_USER(const std::string& userId) {
  std::string key = userId;
  int32_t ref = 0;
  FindKey(UM.UserIndex, ref, key);
  if (!AccessOK) return false;
  ChangeIndex(false, ref, key);
  DeleteRec(UM.Users, ref);
  FlushFile(UM.Users);
  return true;
}
