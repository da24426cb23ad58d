// The shared command-line handling (see cmdline.h).
#include "console/cmdline.h"

#include <cstdio>
#include <cstdlib>

#include "os/os.h"

namespace cmdline {

void parse(CLI::App& app, const std::string& help, int argc, char** argv) {
  const std::string name = app.get_name();
  os::set_program_name(name);
  bool want_help = false, want_version = false;
  app.set_help_flag();  // ours below: the text is the program's own, not a generated one
  app.add_flag("-h,--help", want_help);
  app.add_flag("-V,--version", want_version);
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // A help or version request among bad arguments is still answered.
    for (int i = 1; i < argc; ++i) {
      const std::string a = argv[i];
      if (a == "--") break;
      if (a == "-h" || a == "--help") want_help = true;
      if (a == "-V" || a == "--version") want_version = true;
    }
    if (!want_help && !want_version) {
      std::string why = e.what();
      while (!why.empty() && (why.back() == '\n' || why.back() == ' ')) why.pop_back();
      for (char& c : why)
        if (c == '\n') c = ' ';
      std::fprintf(stderr, "%s: %s (see %s --help)\n", name.c_str(), why.c_str(), name.c_str());
      std::exit(os::kExitUsage);
    }
  }
  if (want_help) {
    std::fputs(help.c_str(), stdout);
    std::exit(os::kExitOk);
  }
  if (want_version) {
    std::printf("%s %s\n", name.c_str(), version());
    std::exit(os::kExitOk);
  }
}

}  // namespace cmdline
