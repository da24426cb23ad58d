// Reading a menu definition file into the editor's item table, and writing it back at the save.
//
// The save is the shared safe save of menu files (toolkit/menusave.cpp); a failed save ends the
// program with a run-time error.
#include "os/os.h"
#include "menumaint/editor.h"
#include "toolkit/audit.h"
#include "toolkit/screen.h"

void RESET_ITEM_TABLE() {
  for (int i = 1; i <= kItemEntries; ++i) {
    ItemEntry& e = menumaint::Editor.ItemTable[i];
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

std::string TEMP_FILE_NAME(const std::string& name) { return MenuTempName(name); }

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
    UnpackMenuRecord(raw, menumaint::Editor.Buffer);
    ItemEntry& e = menumaint::Editor.ItemTable[i];
    e.ProgramName = menumaint::Editor.Buffer.ProgramName;
    e.Description = menumaint::Editor.Buffer.Description;
    e.HelpMessage = menumaint::Editor.Buffer.HelpMessage;
    if (e.HelpMessage.size() < static_cast<size_t>(kHelpLength)) e.HelpMessage.resize(kHelpLength, ' ');
    e.SecurityLevel = menumaint::Editor.Buffer.SecurityLevel;
  }
  err = os::rec_close(f);
  if (err != 0) os::runtime_error(err);
  return 0;
}

void WRITE_MENU_FILE(const std::string& typed_name) {
  std::vector<MenuRecord> records;
  for (int i = 1; i <= kItemEntries && !TRIM(menumaint::Editor.ItemTable[i].Description).empty(); ++i) {
    const ItemEntry& e = menumaint::Editor.ItemTable[i];
    menumaint::Editor.Buffer.ProgramName = e.ProgramName;
    menumaint::Editor.Buffer.Description = e.Description;
    menumaint::Editor.Buffer.SecurityLevel = e.SecurityLevel;
    menumaint::Editor.Buffer.HelpMessage = e.HelpMessage;
    records.push_back(menumaint::Editor.Buffer);
  }
  const int err = SaveMenuFile(typed_name, records);
  if (err != 0) os::runtime_error(err);
  audit::log(audit::Facility::User, "menu_saved",
             {{"by", audit::account()}, {"file", os::real_name(typed_name)},
              {"items", std::to_string(records.size())}});
}
