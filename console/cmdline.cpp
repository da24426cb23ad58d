// The shared command-line handling (see cmdline.h).
#include "console/cmdline.h"

#include <cstdio>
#include <cstdlib>

namespace cmdline {

void answer_help_or_version(const char* name, const char* help, int argc, char** argv) {
  bool help_wanted = false, version_wanted = false;
  for (int i = 1; i < argc && argv[i]; ++i) {
    const std::string a = argv[i];
    if (a == "--") break;
    if (a == "-h" || a == "--help") help_wanted = true;
    if (a == "-V" || a == "--version") version_wanted = true;
  }
  if (help_wanted) {
    std::fputs(help, stdout);
    std::exit(os::kExitOk);
  }
  if (version_wanted) {
    std::printf("%s %s\n", name, version());
    std::exit(os::kExitOk);
  }
}

void refuse(const char* name, const std::string& why) {
  std::fprintf(stderr, "%s: %s (see %s --help)\n", name, why.c_str(), name);
  std::exit(os::kExitUsage);
}

std::vector<char*> parse(const char* name, const char* help, int argc, char** argv,
                         const std::vector<os::LongOption>& options, const os::OptionReader& on) {
  os::set_program_name(name);
  answer_help_or_version(name, help, argc, argv);
  std::vector<char*> operands;
  // Help and version were answered above; here they only pass.
  const std::string why = os::read_options(argc, argv, options, [&](int which, const std::string& value) {
    return which < 0 ? std::string() : on(which, value);
  }, operands);
  if (!why.empty()) refuse(name, why);
  return operands;
}

std::vector<char*> parse(const char* name, const char* help, int argc, char** argv) {
  return parse(name, help, argc, argv, {}, [](int, const std::string&) { return std::string(); });
}

}  // namespace cmdline
