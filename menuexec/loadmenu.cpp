// Reading a menu definition file into the menu table, and the naming rule of the first menu.
#include <cstring>

#include "console/console.h"
#include "menuexec/exitproc.h"
#include "menuexec/menuexec.h"
#include "toolkit/screen.h"

std::string MENU_FILE_NAME(const std::string& typed) {
  std::string s = typed.substr(0, kMenuFileNameLen);
  size_t dot = s.find('.');
  if (dot != std::string::npos) s = s.substr(0, dot);
  s = TRIM(s) + ".MDF";
  return s.substr(0, kMenuFileNameLen);
}

void LOAD_MENU(const std::string& name) {
  os::RecFile f;
  if (os::rec_open_read(f, name, kMenuRecordSize) != 0) {
    BEEP(1);
    END_WITH_LINE("Menu Definition File Not Found.");
  }
  uint32_t records = 0;
  int rc = os::rec_size(f, records);
  if (rc != 0) {
    os::rec_close(f);
    os::runtime_error(rc);
  }
  // No slot keeps anything of the menu shown before.
  for (MenuRecord& r : menuexec::Exec.MenuTable) r = MenuRecord();
  // A record above the user's level is read into slot k and then overwritten by the next one.
  // Reading stops once the box is full: an item it has no row for could not be seen, and must
  // not be reachable either.
  int k = 1;
  uint8_t buf[kMenuRecordSize];
  for (uint32_t i = 0; i < records && k <= kMenuItemsShown; ++i) {
    rc = os::rec_read(f, buf);
    if (rc != 0) {
      os::rec_close(f);
      os::runtime_error(rc);
    }
    UnpackMenuRecord(buf, menuexec::Exec.MenuTable[k]);
    if (menuexec::Exec.MenuTable[k].SecurityLevel <= menuexec::Exec.CurrentUser.SecurityLevel) ++k;
  }
  os::rec_close(f);
  menuexec::Exec.ShownMenu = name;
  menuexec::Exec.MenuItemCount = k - 1;
  menuexec::Exec.CurrentItem = 1;
}
