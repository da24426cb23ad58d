// The executor's process-wide state and its reset.
#include "menuexec/menuexec.h"

namespace menuexec {
ExecState Exec;
}  // namespace menuexec
std::string SessionEndHow;

void RESET_EXEC() {
  for (MenuRecord& r : menuexec::Exec.MenuTable) r = MenuRecord();
  menuexec::Exec.MenuItemCount = 0;
  menuexec::Exec.CurrentItem = 1;
  menuexec::Exec.MenuDepth = 1;
  menuexec::Exec.MenuFileName = std::string(kMenuFileNameLen, ' ');
  // Until the log-in fills it: a blank user of level 0.
  menuexec::Exec.CurrentUser = UserRecord();
  menuexec::Exec.CurrentUser.UserId = std::string(kUserKeyLength, ' ');
  menuexec::Exec.CurrentUser.SecurityLevel = 0;
  menuexec::Exec.ShownMenu.clear();
  menuexec::Exec.LaunchResult = 0;
  menuexec::Exec.StartAttr = 0x07;
  menuexec::Exec.Index = 1;
  menuexec::Exec.Code = 0;
  menuexec::Exec.ClockShown = false;
  menuexec::Exec.ShownTime = os::DateTime{0, 0, 0, 0, 0, 0, 0};
}
