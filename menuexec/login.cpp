// The menu file prompt and the log-in. The log-in is not built yet: until it is, the user is the
// blank record of level 255 that RESET_EXEC leaves in CurrentUser.
#include "console/console.h"
#include "menuexec/menuexec.h"
#include "toolkit/inform.h"

void ASK_MENU_FILE(std::string& name) {
  con::write_line();
  con::write_line("Pelnor Technologies Trellume    Ver. 1.3");
  con::write_line("Menu Executor.   (c) Pelnor Technologies.");
  con::write_text("Menu File:");
  con::clear_eol();
  // However the entry was left, Esc included, what the field holds is the name.
  INFORM(12, con::cursor_row(), &name, 'U', kMenuFileNameLen, 0, Exec.Index, Exec.Code, "HD",
         "Enter the MENU FILE NAME for the menu that you would like to execute.");
}

void LOG_IN() {}
