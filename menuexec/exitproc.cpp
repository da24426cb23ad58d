// The executor's exit procedure and the end with a line left on the cleared screen.
#include "menuexec/exitproc.h"

#include "console/console.h"
#include "os/os.h"
#include "menuexec/dictfiles.h"
#include "menuexec/session.h"
#include "toolkit/windows.h"

void EXEC_EXIT() {
  con::set_window(1, 1, con::kColumns, con::kRows);
  con::clear_window();
  DONE_WINDOWS();
  CLOSE_USER_DICT();
  LOG_SESSION_END(os::end_code());
}

void END_WITH_LINE(const std::string& line, int code) {
  // The exit procedure would clear the screen after the line: it runs first, taken off the
  // chain so that it does not run twice, and the line is written on the cleared screen.
  os::pop_exit_proc();
  LOG_SESSION_END(code);
  EXEC_EXIT();
  con::write_line(line);
  con::flush();
  os::halt(code);
}
