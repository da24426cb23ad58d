// The executor's start-up sequence, up to the endless run of the first menu.
#include "console/console.h"
#include "menuexec/menuexec.h"
#include "toolkit/screen.h"
#include "toolkit/windows.h"

void START_UP() {
  RESET_EXEC();
  Exec.StartAttr = con::text_attr();
  con::clear_window();
  INIT_WINDOWS();
  os::push_exit_proc(&EXEC_EXIT);
  con::set_break_check(false);
  Exec.MenuDepth = 1;
  Exec.MenuFileName = REPLICATE(' ', kMenuFileNameLen);
  if (os::arg_count() == 0) {
    ASK_MENU_FILE(Exec.MenuFileName);
  } else {
    Exec.MenuFileName = os::arg(1).substr(0, kMenuFileNameLen);
  }
  Exec.MenuFileName = MENU_FILE_NAME(Exec.MenuFileName);

  os::RecFile f;
  if (os::rec_open_read(f, Exec.MenuFileName, kMenuRecordSize) != 0) {
    // Nothing to clean up yet, and the screen must keep the message: the executor's own exit
    // procedure is taken off before the end.
    BEEP(5);
    os::pop_exit_proc();
    con::write_line();
    con::write_line();
    con::write_line("*** ERROR *** Menu Definition File Not Found.");
    con::flush();
    os::halt(os::kExitNoFile);
  }
  os::rec_close(f);

  LOG_IN();
  for (;;) RUN_MENU(TRIM(Exec.MenuFileName));
}
