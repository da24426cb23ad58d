// The options of a command line, read by getopt_long(3): the C library's reader, so that no
// program carries an option library of its own (one built on C++ streams costs every session
// their locale set-up, about 105 KiB of its memory).
#include <getopt.h>

#include "os/os.h"

namespace os {

namespace {

constexpr int kFirstLong = 256;  // getopt's value of options[0]; below it the short letters

std::string name_of(const char* arg) {
  const std::string a = arg ? arg : "";
  return a.substr(0, a.find('='));
}

// Why getopt refused the argument it just looked at (it is argv[optind - 1] for a long one).
std::string refusal(int c, char** argv) {
  const std::string token = optind >= 1 ? name_of(argv[optind - 1]) : std::string();
  if (optopt == 0) return "unknown option " + token;
  if (token.compare(0, 2, "--") == 0) return token + (c == ':' ? " needs a value" : " takes no value");
  return "unknown option -" + std::string(1, static_cast<char>(optopt));
}

}  // namespace

std::string read_options(int argc, char** argv, const std::vector<LongOption>& options,
                         const OptionReader& on, std::vector<char*>& operands) {
  std::vector<struct option> table;
  for (size_t i = 0; i < options.size(); ++i)
    table.push_back({options[i].name, options[i].takes_value ? required_argument : no_argument,
                     nullptr, kFirstLong + static_cast<int>(i)});
  table.push_back({"help", no_argument, nullptr, 'h'});
  table.push_back({"version", no_argument, nullptr, 'V'});
  table.push_back({nullptr, 0, nullptr, 0});
  operands.clear();
  optind = 0;  // a fresh scan (glibc), also after an earlier one
  opterr = 0;  // the refusal is the caller's one line
  for (;;) {
    int index = -1;
    optopt = 0;
    const int c = getopt_long(argc, argv, ":hV", table.data(), &index);
    if (c == -1) break;
    if (c == '?' || c == ':') return refusal(c, argv);
    if (index >= 0) {
      // A long option is taken only as typed in full; getopt would also take a beginning of it.
      const bool separate = optarg != nullptr && optind >= 2 && argv[optind - 1] == optarg;
      const std::string typed = name_of(argv[optind - (separate ? 2 : 1)]);
      if (typed != std::string("--") + table[static_cast<size_t>(index)].name) return "unknown option " + typed;
    }
    const int which = c >= kFirstLong ? c - kFirstLong : (c == 'h' ? kHelpOption : kVersionOption);
    const std::string why = on(which, optarg ? optarg : "");
    if (!why.empty()) return why;
  }
  for (int i = optind; i < argc; ++i) operands.push_back(argv[i]);
  return std::string();
}

}  // namespace os
