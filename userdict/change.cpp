// Saving and deleting users so that every change is durable when it returns, and so that a
// program killed at any moment leaves both files sound:
//
// - The data file is changed first on a save and last on a delete, so that no key ever names a
//   record that is not live. A killed save or delete leaves at worst live records that no key
//   names, which nothing reads.
// - A new user that takes the head of the free chain carries the chain's next link in its
//   Status field (AddRec writes it there), so that until the header is written the record still reads as a sound member
//   of the free chain that the header on disk describes.
// - The index is never changed in place: the change is made in a copy, committed, and the copy
//   replaces USERDTY.IDX by a rename, so USERDTY.IDX is always a whole tree, old or new.
#include "os/os.h"
#include "toolkit/idlocks.h"
#include "userdict/userdict.h"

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

}  // namespace

// An index reached through a link is replaced where the link leads, by a copy made beside it,
// and the link stays.
void ChangeUserIndex(UserDict d, const std::function<void(KeyIndex& copy)>& edit) {
  d.IndexOpen = false;
  CloseIndex(d.Index);
  std::string target = os::real_name(kUserIndexFile), scratch = kScratchIndex;
  const size_t slash = target.rfind('/');
  if (slash != std::string::npos && target.substr(0, slash) == os::current_dir(0))
    target.erase(0, slash + 1);  // here, under its own name: so the messages name it
  else if (slash != std::string::npos)
    scratch = target.substr(0, slash + 1) + kScratchIndex;
  CopyFileWhole(kUserIndexFile, scratch, kUserIndexPageBytes);
  {
    KeyIndex work;
    OpenIndex(work, scratch, kUserKeyLength, kUserDuplicates);
    edit(work);
    FlushIndex(work);
    CloseIndex(work);
  }
  int rc = os::replace_file(scratch, target);
  if (rc != 0) os::runtime_error(rc);
  OpenIndex(d.Index, kUserIndexFile, kUserKeyLength, kUserDuplicates);
  if (!AccessOK) os::runtime_error(AccessError);
  d.IndexOpen = true;
}

UserChangeLock::UserChangeLock() { os::lock_file_wait(Lock, kUserDataFile, true); }
UserChangeLock::~UserChangeLock() { os::unlock_dir(Lock); }

namespace {

// The keys of the adds and deletes of changes, in their order.
void ChangeIndex(UserDict d, const std::vector<UserChange>& changes) {
  ChangeUserIndex(d, [&](KeyIndex& work) {
    for (const UserChange& c : changes) {
      if (c.What == UserChange::kChange) continue;
      int32_t ref = c.Ref;
      std::string key = c.Record.UserId;
      if (c.What == UserChange::kAdd)
        AddKey(work, ref, key);
      else
        DeleteKey(work, ref, key);
    }
  });
}

// Appends rec, or puts it at the head of the free chain (AddRec then writes the chain's next
// link into its Status field).
void AddUserRecord(RecordFile& users, int32_t& ref, UserRecord& rec) {
  uint8_t buf[kUserRecordSize];
  PackUserRecord(rec, buf);
  AddRec(users, ref, buf);
}

}  // namespace

void SaveUserDurably(UserDict d, bool existing, int32_t& ref, UserRecord& rec) {
  UserChangeLock changing;
  uint8_t buf[kUserRecordSize];
  if (existing) {
    PackUserRecord(rec, buf);
    PutRec(d.Users, ref, buf);
    FlushFile(d.Users);
    FlushIndex(d.Index);
    return;
  }
  AddUserRecord(d.Users, ref, rec);
  FlushFile(d.Users);
  std::vector<UserChange> one{{UserChange::kAdd, rec, ref}};
  ChangeIndex(d, one);
}

bool DeleteUserDurably(UserDict d, const std::string& userKey) {
  UserChangeLock changing;
  std::string key = userKey;
  int32_t ref = 0;
  FindKey(d.Index, ref, key);
  if (!AccessOK) return false;
  UserRecord gone;
  gone.UserId = key;
  std::vector<UserChange> one{{UserChange::kDelete, gone, ref}};
  ChangeIndex(d, one);
  DeleteRec(d.Users, ref);
  FlushFile(d.Users);
  EndLocksOfDeleted({key});
  return true;
}

void ApplyUserChanges(UserDict d, std::vector<UserChange>& changes) {
  UserChangeLock changing;
  bool keys = false, deletes = false, data = false;
  uint8_t buf[kUserRecordSize];
  for (UserChange& c : changes) {
    if (c.What != UserChange::kChange) continue;
    PackUserRecord(c.Record, buf);
    PutRec(d.Users, c.Ref, buf);
    data = true;
  }
  for (UserChange& c : changes) {
    if (c.What != UserChange::kAdd) continue;
    AddUserRecord(d.Users, c.Ref, c.Record);
    data = keys = true;
  }
  for (const UserChange& c : changes)
    if (c.What == UserChange::kDelete) keys = deletes = true;
  if (data) FlushFile(d.Users);
  if (keys) ChangeIndex(d, changes);
  if (!deletes) return;
  std::vector<std::string> gone;
  for (const UserChange& c : changes)
    if (c.What == UserChange::kDelete) {
      DeleteRec(d.Users, c.Ref);
      gone.push_back(c.Record.UserId);
    }
  FlushFile(d.Users);
  EndLocksOfDeleted(gone);
}

void EndLocksOfDeleted(const std::vector<std::string>& keys) {
  // Last, once the user is gone: a kill before it leaves a lock on an id nobody has, which
  // keeps out only a user added again under it until the lock is lifted.
  const int rc = EndIdLocks(keys);
  if (rc != 0) os::runtime_error(rc);
}
