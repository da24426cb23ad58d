// mkdemo DIR: writes a demo directory for the menu executor: MAIN.MDF with items at several
// security levels, a nested TOOLS.MDF, RETURN and END items, and a few harmless programs and
// batch files for the items to start. The menus are written with PackMenuRecord, padded the way
// the menu editor pads its fields.

#include <cstdio>
#include <string>
#include <vector>

#include "toolkit/menufile.h"
#include "os/os.h"
#include "tools/mkdemo/demousers.h"

namespace {

// Writes two menu files, four batch files, a shell script and the user dictionary into the
// directory given as the only argument. main lists the menus as DemoItem tables; write_menu turns
// each item into one fixed-size record, with padded and help_lines bringing the texts to their
// field widths, and write_file stores the scripts. The result of each step is carried in one flag,
// so after the first failure the later steps are skipped, and files already written stay. The
// program names in the tables must match the file names written further down.
struct DemoItem {
  const char* description;
  int level;
  const char* program;
  const char* help;
};

// Gives exactly width characters: longer text is cut, shorter text is filled with blanks.
// "ARGS.BAT ONE TWO *" has 18 characters and gets 6 blanks in its field of 24.
std::string padded(const std::string& s, size_t width) {
  std::string r = s.substr(0, width);
  r.resize(width, ' ');
  return r;
}

// The editor keeps help as six 40-character lines run together, and the message box lays the
// 240 characters out as one text: a line padded with blanks would show as a gap. So each line
// given here ("|" starts the next) fills its 40 characters and ends in a blank; only the last
// one is padded.
std::string help_lines(const std::string& text) {
  std::string out, line;
  for (char c : text) {
    if (c == '|') {
      // A line longer than 40 loses its tail here and a shorter one is filled up, so the text
      // after the bar starts at a multiple of 40.
      out += padded(line, 40);
      line.clear();
    } else {
      line += c;
    }
  }
  // The last line has no bar after it and is not cut at 40; only the total is held to 240, so text
  // beyond six full lines is dropped.
  return padded(out + line, 240);
}

bool write_menu(const std::string& path, const std::string& title,
                const std::vector<DemoItem>& items) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = true;
  for (const DemoItem& it : items) {
    MenuRecord r;
    // Levels must lie in 0..255: the cast would turn 256 into 0.
    r.SecurityLevel = static_cast<uint8_t>(it.level);
    r.TextColor = 14;
    r.MenuColor = 1;
    r.HighlightColor = 15;
    r.ShadowColor = 8;
    r.MenuTitle = padded(title, 60);
    r.Description = padded(it.description, 45);
    r.ProgramName = padded(it.program, 24);
    r.HelpMessage = help_lines(it.help);
    uint8_t buf[kMenuRecordSize];
    PackMenuRecord(r, buf);
    // Once a write has failed, ok stays false and the short circuit skips the remaining writes.
    // Records follow each other without a header, in the order of items.
    ok = ok && std::fwrite(buf, 1, sizeof buf, f) == sizeof buf;
  }
  // fclose stands first so that the file is closed even when ok is false, and because buffered
  // data may fail to reach the disk only at this point.
  return std::fclose(f) == 0 && ok;
}

bool write_file(const std::string& path, const std::string& text, bool executable) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  ok = std::fclose(f) == 0 && ok;
  // fopen takes no permissions, so the mode is set afterwards. HELLO.SH is the one file written as
  // executable: it begins with a #! line, and the system starts such a script directly only with
  // the execute bit.
  return ok && os::set_mode(path, executable ? 0755 : 0644);
}

// Appended to each script so that its output stays in view until Enter is pressed. It starts a new
// shell command, so the text before it must end in a newline.
const char kWaitLine[] = "printf '\\nPress Enter to go back to the menu. '\nread answer\n";

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: mkdemo DIR\n");
    return 2;
  }
  const std::string dir = argv[1];
  os::make_dir(dir, 0755);
  auto at = [&](const char* name) { return dir + "/" + name; };

  // Going by the rule in the help texts, that an item is seen from its level upwards, GUEST (0)
  // sees five of these eight items, CLERK (10) six, SUPER (200) seven and ADMIN (255) all eight.
  bool ok = write_menu(at("MAIN.MDF"), "Demo Main Menu",
                       {
                           {"Show the date and time", 0, "SHOWDATE.BAT",
                            "Runs the batch file SHOWDATE.BAT, which "
                            "|shows the date and time; press Enter in "
                            "|it to come back to this menu."},
                           {"Say hello (a program)", 0, "HELLO.SH",
                            "Starts the program HELLO.SH itself, and "
                            "|no shell command line is involved."},
                           {"Show a batch file's arguments", 0, "ARGS.BAT ONE TWO *",
                            "Runs ARGS.BAT with three arguments, and "
                            "|each one arrives just as it is typed in "
                            "|the menu, the star included."},
                           {"Tools", 10, "TOOLS.MDF",
                            "Opens a nested menu. The page number in "
                            "|the top right corner goes up by one."},
                           {"Supervisor's item", 200, "HELLO.SH",
                            "Only users of security level 200 and up |see this item."},
                           {"Administrator: try the maintenance", 255, "ADMIN.BAT",
                            "Only ADMIN (at level 255) sees this. It "
                            "|shows how one tries the two maintenance "
                            "|programs on this demo directory."},
                           {"Show this menu again", 0, "RETURN",
                            "RETURN in the first menu reads the menu |from its file again."},
                           {"Leave (./demo.sh again: another user)", 0, "END",
                            "Ends the menu executor. Start ./demo.sh "
                            "|again to log in as another user: GUEST, "
                            "|CLERK, SUPER or ADMIN."},
                       });
  // NOSUCH.EXE is not written below, on purpose: its item shows what happens when a program cannot
  // be started.
  ok = ok && write_menu(at("TOOLS.MDF"), "Tools",
                        {
                            {"Files in this directory", 0, "LISTING.BAT",
                             "Lists the files of the demo directory."},
                            {"A program that does not exist", 0, "NOSUCH.EXE",
                             "Shows the box for a program that cannot |be started."},
                            {"Back to the main menu", 0, "RETURN", "Goes back to the main menu."},
                        });
  ok = ok && write_file(at("SHOWDATE.BAT"), std::string("date\n") + kWaitLine, false);
  // The quotes around $@ keep each argument whole and stop the shell from expanding a star it was
  // handed, so a "*" prints as "argument: [*]".
  ok = ok && write_file(at("ARGS.BAT"),
                        std::string("for a in \"$@\"; do printf 'argument: [%s]\\n' \"$a\"; done\n") +
                            kWaitLine,
                        false);
  // The quoted 'END' makes the shell copy the text literally. The closing END must stand alone on
  // its line, or kWaitLine would become part of the text.
  ok = ok && write_file(at("ADMIN.BAT"),
                        std::string("cat <<'END'\n"
                                    "Only ADMIN (security level 255) sees this item.\n\n"
                                    "The administrator's side, from the source tree, on this directory:\n"
                                    "  build-demo/menumaint/menumaint demo   edit MAIN or TOOLS (F10 ends)\n"
                                    "  build-demo/usermaint/usermaint demo   add or change users (F10 ends)\n"
                                    "Leave the menu with its last item, then ./demo.sh logs in again;\n"
                                    "./demo.sh --fresh writes the demo directory anew.\n"
                                    "END\n") +
                            kWaitLine,
                        false);
  ok = ok && write_file(at("LISTING.BAT"), std::string("ls -l\n") + kWaitLine, false);
  ok = ok && write_file(at("HELLO.SH"),
                        std::string("#!/bin/sh\necho 'Hello from a program started by the menu.'\n") +
                            kWaitLine,
                        true);
  ok = ok && WRITE_DEMO_USERS(dir);
  if (!ok) {
    std::fprintf(stderr, "mkdemo: cannot write the demo files into %s\n", dir.c_str());
    return 1;
  }
  std::printf("demo written to %s\n", dir.c_str());
  return 0;
}
