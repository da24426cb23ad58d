// keyedtool: the administrator's tool for the keyed record files (data files and their B-tree
// indexes): check them, dump an index in key order, rebuild an index from its data file.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "console/cmdline.h"
#include "console/console.h"
#include "keyed/keyed.h"
#include "tools/keyedtool/commands.h"

namespace {

// Turns the command line into one call of RunCheck, RunDump, RunDumpRecords or RunRebuild and
// passes its result on as the exit code. main answers a request for help first, then prepares the
// keyed layer (headless console, page buffer, fatal hook), and only then looks at the command.
// Each command tests argc before it reads its arguments, converts numbers with Number and the
// optional last word with Dups, and leaves through Usage at the first misfit, before a command
// function has run. A fatal error inside the layer leaves through ToolFatalHook instead.
const char* kHelp =
    "Usage:\n"
    "  keyedtool check DATAFILE RECLEN [INDEXFILE KEYLEN [dups]]\n"
    "      Walks the data file (record length RECLEN) and, when given, its index (key length\n"
    "      KEYLEN, \"dups\" when equal keys are allowed) and reports every broken invariant:\n"
    "      the headers, the free chains (inside the file, no cycle, as long as FreeTotal),\n"
    "      entry counts of the index pages, key order within pages and against the parent,\n"
    "      one leaf depth, no page reached twice, live + free pages + header = the file's\n"
    "      records, and index entries that refer to free records or records outside the data\n"
    "      file. Opens the files for reading only and changes nothing.\n"
    "      Exit code 0 when sound, 1 when not, 2 on bad arguments.\n"
    "  keyedtool dump INDEXFILE KEYLEN [dups]\n"
    "      Prints the keys of the index in key order, one per line: the key in double quotes\n"
    "      (a byte outside printable ASCII as \\xHH, a quote or backslash after a backslash),\n"
    "      a blank, and its data reference.\n"
    "  keyedtool dump DATAFILE RECLEN INDEXFILE KEYLEN [dups]\n"
    "      As above, each line followed by a blank and the record the key refers to, in hex.\n"
    "      For the user dictionary, \"menuctl users export\" prints the same records readably.\n"
    "  keyedtool rebuild DATAFILE RECLEN INDEXFILE KEYLEN KEYOFFSET [dups]\n"
    "      Writes a new index INDEXFILE from the live records of the data file, the key of\n"
    "      each record being the string (length byte, then characters) at byte KEYOFFSET,\n"
    "      cut to KEYLEN characters; the user dictionary's is offset 4:\n"
    "        keyedtool rebuild USERDTY.DAT 95 USERDTY.IDX 8 4\n"
    "      The new index replaces the old one only when it is complete. Without \"dups\" a key\n"
    "      found twice stops the rebuild.\n"
    "  keyedtool -h|--help\n"
    "      This text.\n"
    "  keyedtool -V|--version\n"
    "      The program name and version.\n"
    "\n"
    "Exit codes:\n"
    "  0  done; check: the files are sound\n"
    "  1  check: a fault was found; dump, rebuild: a file is missing, unreadable or damaged\n"
    "  2  bad arguments\n"
    "  3  a fatal error of the keyed record files (an I/O failure)\n"
    "\n"
    "See keyedtool(1) and menu-files(5).\n";

// Returns the exit code and does not end the program, so callers must write "return Usage(...)";
// after a bare call the command would carry on.
int Usage(const char* why) {
  std::fprintf(stderr, "keyedtool: %s (see keyedtool --help)\n", why);
  return os::kExitUsage;
}

// Accepts s only when strtol consumes it to the end and the value lies in lo..hi, both included.
// With 14..8192, "95" gives 95, while "95x" fails at the x and "13" fails the range. A number too
// large for long comes back as LONG_MAX or LONG_MIN and so fails the range too. On failure out
// keeps its old value.
bool Number(const char* s, int lo, int hi, int& out) {
  if (s == nullptr || *s == 0) return false;
  char* end = nullptr;
  long v = std::strtol(s, &end, 10);
  if (*end != 0 || v < lo || v > hi) return false;
  out = static_cast<int>(v);
  return true;
}

// "at" is the index the optional last argument would have. For check it is 6: with argc 6 the word
// is absent and dups stays false, with argc 7 argv[6] must be exactly "dups", in lower case.
bool Dups(int argc, char** argv, int at, bool& dups) {
  dups = false;
  if (argc <= at) return true;
  if (argc == at + 1 && std::strcmp(argv[at], "dups") == 0) {
    dups = true;
    return true;
  }
  return false;
}

// A fatal error of the layer (an I/O failure) is told on stderr and ends with exit code 1.
void ToolFatalHook() {
  // The colon is printed only when ErrorText has words for the code, so an unknown code leaves no
  // dangling ": ".
  std::fprintf(stderr, "keyedtool: error %d%s%s (see KACCESS.ERR)\n", AccessError,
               ErrorText(AccessError).empty() ? "" : ": ", ErrorText(AccessError).c_str());
  os::halt(os::kExitKeyedFatal);
}

}  // namespace

int main(int argc, char** argv) {
  os::set_args(argc, argv);
  os::set_program_name("keyedtool");
  if (argc >= 2 && std::string(argv[1]) == "help") {
    std::fputs(kHelp, stdout);
    return os::kExitOk;
  }
  cmdline::answer_help_or_version("keyedtool", kHelp, argc, argv);
  if (argc < 2) return Usage("no command");
  const std::string cmd = argv[1];
  // The temporary string lives until Usage has returned, so the pointer from c_str() stays valid
  // while the message is printed.
  if (!cmd.empty() && cmd[0] == '-') return Usage(("unknown option " + cmd).c_str());
  // The layer's fatal path draws its box on a screen nobody sees and waits for one key,
  // which is there already; the hook then reports on stderr.
  con::open_headless();
  con::headless_feed("\r");
  InitPageBuffer();
  // Must be set before a command function runs, because those open and read the keyed files.
  FatalHook = ToolFatalHook;
  bool dups = false;
  if (cmd == "check") {
    CheckArgs a;
    // argc counts the program name and the command, so 4 is the data file alone, 6 adds the index
    // and 7 adds "dups". 5 is refused: it would name an index without its key length. With 4,
    // a.indexFile stays empty and RunCheck stops after the data file.
    if (argc != 4 && argc != 6 && argc != 7) return Usage("check takes DATAFILE RECLEN [INDEXFILE KEYLEN [dups]]");
    a.dataFile = argv[2];
    // The message spells the limits out as text, so it has to change together with the constants.
    if (!Number(argv[3], MinDataRecSize, MaxDataRecSize, a.recLen)) return Usage("RECLEN must be 14..8192");
    if (argc >= 6) {
      a.indexFile = argv[4];
      if (!Number(argv[5], 1, MaxKeyLen, a.keyLen)) return Usage("KEYLEN must be 1..255");
      if (!Dups(argc, argv, 6, a.dups)) return Usage("the last argument may only be \"dups\"");
    }
    return RunCheck(a);
  }
  // The two forms of dump are told apart by argc alone: 6 or 7 has a data file in front, 4 or 5 is
  // the index by itself. Other counts fall through to the usage message of the next block.
  if (cmd == "dump" && (argc == 6 || argc == 7)) {
    int recLen = 0, keyLen = 0;
    if (!Number(argv[3], MinDataRecSize, MaxDataRecSize, recLen)) return Usage("RECLEN must be 14..8192");
    if (!Number(argv[5], 1, MaxKeyLen, keyLen)) return Usage("KEYLEN must be 1..255");
    if (!Dups(argc, argv, 6, dups)) return Usage("the last argument may only be \"dups\"");
    return RunDumpRecords(argv[2], recLen, argv[4], keyLen, dups);
  }
  if (cmd == "dump") {
    int keyLen = 0;
    if (argc != 4 && argc != 5) return Usage("dump takes [DATAFILE RECLEN] INDEXFILE KEYLEN [dups]");
    if (!Number(argv[3], 1, MaxKeyLen, keyLen)) return Usage("KEYLEN must be 1..255");
    if (!Dups(argc, argv, 4, dups)) return Usage("the last argument may only be \"dups\"");
    return RunDump(argv[2], keyLen, dups);
  }
  if (cmd == "rebuild") {
    int recLen = 0, keyLen = 0, keyOffset = 0;
    if (argc != 7 && argc != 8) return Usage("rebuild takes DATAFILE RECLEN INDEXFILE KEYLEN KEYOFFSET [dups]");
    if (!Number(argv[3], MinDataRecSize, MaxDataRecSize, recLen)) return Usage("RECLEN must be 14..8192");
    if (!Number(argv[5], 1, MaxKeyLen, keyLen)) return Usage("KEYLEN must be 1..255");
    // recLen must be converted first, since it gives the upper bound: for RECLEN 95 the offset may
    // be 4..94. At 94 only the length byte fits, and RunRebuild then takes an empty key.
    if (!Number(argv[6], 4, recLen - 1, keyOffset))
      return Usage("KEYOFFSET must lie in the record, after its first 4 bytes (the free-chain link)");
    if (!Dups(argc, argv, 7, dups)) return Usage("the last argument may only be \"dups\"");
    return RunRebuild(argv[2], recLen, argv[4], keyLen, keyOffset, dups);
  }
  return Usage(("unknown command " + cmd).c_str());
}
