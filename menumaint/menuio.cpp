// Reading a menu definition file into the editor's item table, and writing it back at the save.
//
// The save writes a temporary file in the same directory and renames it over the old file only
// when every record is written and committed, so a failed save (no space, no permission) never
// leaves a half-written menu behind; it ends the program with a run-time error. The new file
// takes the old one's permission bits, and the rename is made durable with its directory.
#include "console/os.h"
#include "menumaint/editor.h"
#include "toolkit/screen.h"

void RESET_ITEM_TABLE() {
  for (int i = 1; i <= kItemEntries; ++i) {
    ItemEntry& e = Editor.ItemTable[i];
    e.ProgramName = std::string(80, ' ');
    e.Description = std::string(80, ' ');
    e.HelpMessage = std::string(kHelpLength, ' ');
    e.SecurityLevel = 0;
  }
}

std::string MENU_FILE_NAME(const std::string& typed) {
  std::string base = TRIM(typed);
  size_t dot = base.find('.');
  if (dot != std::string::npos) base.erase(dot);
  return TRIM(base) + ".MDF";
}

// The menu's own name with ".$$$" behind it: in the same directory, and not a name of the DOS
// form (8 + 3) that any menu or other file of the system could have.
std::string TEMP_FILE_NAME(const std::string& name) { return name + ".$$$"; }

// A file of more than 12 records is cut at 12: the editor has no room for more, and the save
// writes back only what it holds. A help message shorter than the 240 cells of the help grid
// (made by other means) is padded with blanks, so that what the grid shows is what is stored.
int READ_MENU_FILE(const std::string& name) {
  os::RecFile f;
  int err = os::rec_open_read(f, name, kMenuRecordSize);
  if (err != 0) return err;
  uint32_t records = 0;
  err = os::rec_size(f, records);
  if (err != 0) {
    os::rec_close(f);
    os::runtime_error(err);
  }
  uint8_t raw[kMenuRecordSize];
  for (uint32_t i = 1; i <= records && i <= static_cast<uint32_t>(kItemEntries); ++i) {
    err = os::rec_read(f, raw);
    if (err != 0) {
      os::rec_close(f);
      os::runtime_error(err);
    }
    UnpackMenuRecord(raw, Editor.Buffer);
    ItemEntry& e = Editor.ItemTable[i];
    e.ProgramName = Editor.Buffer.ProgramName;
    e.Description = Editor.Buffer.Description;
    e.HelpMessage = Editor.Buffer.HelpMessage;
    if (e.HelpMessage.size() < static_cast<size_t>(kHelpLength)) e.HelpMessage.resize(kHelpLength, ' ');
    e.SecurityLevel = Editor.Buffer.SecurityLevel;
  }
  err = os::rec_close(f);
  if (err != 0) os::runtime_error(err);
  return 0;
}

namespace {

[[noreturn]] void abandon_save(os::RecFile& f, const std::string& tmp, int err) {
  if (f.fd >= 0) os::rec_close(f);
  os::remove_file(tmp);
  os::runtime_error(err);
}

// A menu file that may only be read stays as it is: the rename would replace it even so, so the
// save asks first, as a create over it would have been refused.
void refuse_read_only(const std::string& name) {
  if (!os::file_exists(name)) return;
  os::RecFile old;
  int err = os::rec_open(old, name, kMenuRecordSize);
  if (err != 0) os::runtime_error(err);
  const bool read_only = old.read_only;
  os::rec_close(old);
  if (read_only) os::runtime_error(5);
}

}  // namespace

void WRITE_MENU_FILE(const std::string& typed_name) {
  // A menu file reached through a link is updated where it lies, and the link stays.
  const std::string name = os::real_name(typed_name);
  refuse_read_only(name);
  const std::string tmp = TEMP_FILE_NAME(name);
  // A temporary file left by a save that was cut short goes first; the new one is then made
  // afresh, so that a link planted under its name is never written through.
  os::remove_file(tmp);
  os::RecFile f;
  int err = os::rec_create_new(f, tmp, kMenuRecordSize);
  if (err != 0) os::runtime_error(err);
  // The new file takes the old one's permission bits, as rewriting it in place would have kept.
  err = os::rec_copy_mode(f, name);
  if (err != 0) abandon_save(f, tmp, err);
  uint8_t raw[kMenuRecordSize];
  for (int i = 1; i <= kItemEntries && !TRIM(Editor.ItemTable[i].Description).empty(); ++i) {
    const ItemEntry& e = Editor.ItemTable[i];
    Editor.Buffer.ProgramName = e.ProgramName;
    Editor.Buffer.Description = e.Description;
    Editor.Buffer.SecurityLevel = e.SecurityLevel;
    Editor.Buffer.HelpMessage = e.HelpMessage;
    PackMenuRecord(Editor.Buffer, raw);
    err = os::rec_write(f, raw);
    if (err != 0) abandon_save(f, tmp, err);
  }
  err = os::rec_commit(f);
  if (err != 0) abandon_save(f, tmp, err);
  err = os::rec_close(f);
  if (err != 0) abandon_save(f, tmp, err);
  err = os::replace_file(tmp, name);
  if (err != 0) abandon_save(f, tmp, err);
}
