// The executor's process-wide state and its reset.
#include "menuexec/menuexec.h"

ExecState Exec;

void RESET_EXEC() {
  for (MenuRecord& r : Exec.MenuTable) r = MenuRecord();
  Exec.MenuItemCount = 0;
  Exec.CurrentItem = 1;
  Exec.MenuDepth = 1;
  Exec.MenuFileName = std::string(kMenuFileNameLen, ' ');
  // Until the log-in fills it: a blank user of level 0.
  Exec.CurrentUser = UserRecord();
  Exec.CurrentUser.UserId = std::string(kUserKeyLength, ' ');
  Exec.CurrentUser.SecurityLevel = 0;
  Exec.ShownMenu.clear();
  Exec.LaunchResult = 0;
  Exec.StartAttr = 0x07;
  Exec.Index = 1;
  Exec.Code = 0;
  Exec.ClockShown = false;
  Exec.ShownTime = os::DateTime{0, 0, 0, 0, 0, 0, 0};
}
