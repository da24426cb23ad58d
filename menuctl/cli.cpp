// menuctl's command line (see cli.h).
#include "menuctl/cli.h"

#include "console/cmdline.h"

namespace menuctl {

void ReadCommandLine(CLI::App& app, const char* help, int argc, char** argv) {
  const std::string name = app.get_name();
  os::set_program_name(name);
  cmdline::answer_help_or_version(name.c_str(), help, argc, argv);
  app.set_help_flag();  // answered above, with the program's own text
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    std::string why = e.what();
    while (!why.empty() && (why.back() == '\n' || why.back() == ' ')) why.pop_back();
    for (char& c : why)
      if (c == '\n') c = ' ';
    cmdline::refuse(name.c_str(), why);
  }
}

}  // namespace menuctl
