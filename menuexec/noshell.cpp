// menunoshell: the SHELL of every program started from a menu. A program that honours SHELL
// (a pager's "!", a mail reader's shell escape, script(1)) runs this instead of a shell: it
// says no on standard error, writes one shell_refused line to the audit log and ends with
// exit code 126, as a shell does for a command it cannot run.
#include <cstdio>
#include <string>

#include "os/contain.h"
#include "toolkit/audit.h"

int main(int argc, char** argv) {
  std::string command;
  for (int i = 1; i < argc; ++i) command += (i > 1 ? " " : "") + std::string(argv[i]);
  const std::string program = os::parent_program();
  audit::open("menunoshell");
  audit::log(audit::Facility::User, "shell_refused",
             {{"account", audit::account()}, {"program", program}, {"command", command}},
             true);
  std::fputs("menunoshell: no shell from a menu\n", stderr);
  return 126;
}
