// Writing a whole menu definition file the safe way, for every program that saves menus.
//
// The records go to a temporary file in the same directory, which is committed and renamed over
// the old file only when every record is written, so a failed save (no space, no permission)
// never leaves a half-written menu behind. The new file takes the old one's permission bits, a
// read-only menu is refused as a create over it would have been, and a name that is a link
// updates the file it leads to (the link stays).
#include "os/os.h"
#include "toolkit/menufile.h"

std::string MenuTempName(const std::string& name) { return name + ".$$$"; }

namespace {

int abandon(os::RecFile& f, const std::string& tmp, int err) {
  if (f.fd >= 0) os::rec_close(f);
  os::remove_file(tmp);
  return err;
}

// 5 (access denied) when the menu exists and may only be read.
int refuse_read_only(const std::string& name) {
  if (!os::file_exists(name)) return 0;
  os::RecFile old;
  int err = os::rec_open(old, name, kMenuRecordSize);
  if (err != 0) return err;
  const bool read_only = old.read_only;
  os::rec_close(old);
  return read_only ? 5 : 0;
}

}  // namespace

int SaveMenuFile(const std::string& typed_name, const std::vector<MenuRecord>& records) {
  const std::string name = os::real_name(typed_name);
  int err = refuse_read_only(name);
  if (err != 0) return err;
  const std::string tmp = MenuTempName(name);
  // A temporary file left by a save that was cut short goes first; the new one is then made
  // afresh, so that a link planted under its name is never written through.
  os::remove_file(tmp);
  os::RecFile f;
  err = os::rec_create_new(f, tmp, kMenuRecordSize);
  if (err != 0) return err;
  err = os::rec_copy_mode(f, name);
  if (err != 0) return abandon(f, tmp, err);
  uint8_t raw[kMenuRecordSize];
  for (const MenuRecord& r : records) {
    PackMenuRecord(r, raw);
    err = os::rec_write(f, raw);
    if (err != 0) return abandon(f, tmp, err);
  }
  err = os::rec_commit(f);
  if (err != 0) return abandon(f, tmp, err);
  err = os::rec_close(f);
  if (err != 0) return abandon(f, tmp, err);
  err = os::replace_file(tmp, name);
  if (err != 0) return abandon(f, tmp, err);
  return 0;
}
