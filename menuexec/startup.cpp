// The executor's start-up sequence, up to the endless run of the first menu.
#include "console/console.h"
#include "menuexec/askmenu.h"
#include "menuexec/exitproc.h"
#include "menuexec/login.h"
#include "keyed/keyed.h"
#include "menuexec/menuexec.h"
#include "menuexec/session.h"
#include "menuexec/settings.h"
#include "toolkit/screen.h"
#include "toolkit/windows.h"

void START_UP() {
  RESET_EXEC();
  menuexec::Exec.StartAttr = con::text_attr();
  con::clear_window();
  INIT_WINDOWS();
  os::push_exit_proc(&EXEC_EXIT);
  LOG_SESSION_START();
  FatalHook = &LOG_KEYED_FATAL;
  con::set_idle_limit(Settings.IdleMs, &IDLE_END);
  con::set_break_check(false);
  menuexec::Exec.MenuDepth = 1;
  menuexec::Exec.MenuFileName = REPLICATE(' ', kMenuFileNameLen);
  const bool typed = os::arg_count() == 0;
  if (typed) {
    ASK_MENU_FILE(menuexec::Exec.MenuFileName);
  } else {
    menuexec::Exec.MenuFileName = os::arg(1).substr(0, kMenuFileNameLen);
  }
  menuexec::Exec.MenuFileName = MENU_FILE_NAME(menuexec::Exec.MenuFileName);

  // A name typed at the prompt names a menu of the current directory: a user must not load one
  // the administrator did not give them. Names from the command line keep their directories.
  const bool outside = typed && menuexec::Exec.MenuFileName.find_first_of("/\\:") != std::string::npos;
  os::RecFile f;
  if (outside || os::rec_open_read(f, menuexec::Exec.MenuFileName, kMenuRecordSize) != 0) {
    // Nothing to clean up yet, and the screen must keep the message: the executor's own exit
    // procedure is taken off before the end.
    BEEP(5);
    os::pop_exit_proc();
    con::write_line();
    con::write_line();
    con::write_line("*** ERROR *** Menu Definition File Not Found.");
    con::flush();
    SessionEndHow = "menu_missing";
    LOG_SESSION_END(os::kExitNoFile);
    os::halt(os::kExitNoFile);
  }
  os::rec_close(f);

  LOG_IN();
  for (;;) RUN_MENU(TRIM(menuexec::Exec.MenuFileName));
}
