// menuctl's command line (see cli.h). The library's own words for a mistake ("A subcommand is
// required" for a misspelt command) do not say what was wrong or what would be right: the
// command words are checked here first, and every refusal names the command, what is wrong
// with it and its usage line (each command's description holds it).
#include "menuctl/cli.h"

#include "console/cmdline.h"

namespace menuctl {

namespace {

std::string Commands(const CLI::App* app) {
  std::string list;
  for (const CLI::App* c : app->get_subcommands([](const CLI::App*) { return true; }))
    list += (list.empty() ? "" : ", ") + c->get_name();
  return list;
}

std::string OneLine(std::string why) {
  while (!why.empty() && (why.back() == '\n' || why.back() == ' ')) why.pop_back();
  for (char& c : why)
    if (c == '\n') c = ' ';
  return why;
}

// The library's wording of a refused argument as this program says it.
std::string Reworded(const CLI::ParseError& e) {
  const std::string what = OneLine(e.what());
  const std::string extras = "not expected: ";
  const size_t at = what.find(extras);
  if (dynamic_cast<const CLI::ExtrasError*>(&e) != nullptr && at != std::string::npos) {
    const std::string word = what.substr(at + extras.size());
    if (word.rfind("-", 0) == 0) return "unknown option " + word;
    return "\"" + word + "\" was not expected";
  }
  if (dynamic_cast<const CLI::ArgumentMismatch*>(&e) != nullptr) {
    const size_t colon = what.find(':');
    if (colon != std::string::npos && what.find("missing") != std::string::npos)
      return what.substr(0, colon) + " needs a value";
  }
  if (dynamic_cast<const CLI::RequiredError*>(&e) != nullptr) {
    const size_t is = what.find(" is required");
    if (is != std::string::npos) return what.substr(0, is) + " is missing";
  }
  return what;
}

}  // namespace

void ReadCommandLine(CLI::App& app, const char* help, int argc, char** argv) {
  const std::string name = app.get_name();
  os::set_program_name(name);
  cmdline::answer_help_or_version(name.c_str(), help, argc, argv);
  app.set_help_flag();  // answered above, with the program's own text
  // The command words: neither menuctl nor a group of commands has options of its own, so they
  // are the first words; a command that is also a group (recordings, recordings play) stops
  // at the first word that names none of its own commands.
  CLI::App* cur = &app;
  std::string path;
  for (int i = 1; !cur->get_subcommands([](const CLI::App*) { return true; }).empty(); ++i) {
    const std::string where = path.empty() ? "" : path + ": ";
    const bool runs_alone = cur != &app && cur->get_require_subcommand_min() == 0;
    if ((i >= argc || argv[i][0] == '-') && runs_alone) break;
    if (i >= argc || argv[i][0] == '-')
      cmdline::refuse(name.c_str(), where + "a command is needed: " + Commands(cur));
    CLI::App* sub = nullptr;
    for (CLI::App* c : cur->get_subcommands([](const CLI::App*) { return true; }))
      if (c->get_name() == argv[i]) sub = c;
    if (sub == nullptr && runs_alone) break;
    if (sub == nullptr)
      cmdline::refuse(name.c_str(), where + "unknown command \"" + argv[i] + "\"; the commands are " + Commands(cur));
    path += (path.empty() ? "" : " ") + sub->get_name();
    cur = sub;
  }
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    cmdline::refuse(name.c_str(), path + ": " + Reworded(e) + "; usage: " + name + " " + cur->get_description());
  }
}

}  // namespace menuctl
