// Helpers of the user maintenance scenes (see usermaint_scene.h).
#include "tests/e2e/usermaint_scene.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "os/os.h"

#include "keyed/check.h"
#include "keyed/keyed.h"
#include "tests/common/userdict.h"
#include "toolkit/menufile.h"

namespace umscene {

using namespace vt::keys;

// Only describes the start; the caller runs it, and may first replace argv, as the scene without
// --create does.
vt::Spawn Usermaint(const vt::TempDir& dir) {
  vt::Spawn s;
  s.argv = {kUsermaint, "--create"};  // the question before a new dictionary has its own test
  s.cwd = dir.path;
  return s;
}

// After a delete the id stays in its field, so this stays false until that field is cleared.
bool AtNewCycle(const vt::Terminal& t) {
  return t.text_at(30, 2, 23) == "USER MAINTENANCE SYSTEM" && t.text_at(11, 5, 8) == std::string(8, ' ') &&
         t.text_at(13, 7, 30) == std::string(30, ' ') && t.cursor_col() == 11 && t.cursor_row() == 5 &&
         !t.contains("WARNING");
}

bool WaitNewCycle(vt::Terminal& t, int deadline_ms) {
  return t.wait_for([&] { return AtNewCycle(t); }, deadline_ms);
}

// The id must not be in the dictionary yet: the Y answers the add question, which comes only for
// an unknown id. Ctrl-Home is needed because a new user's level field starts with the level of the
// user shown last, and typing alone would leave old digits in it.
std::string AddKeys(const std::string& id, const std::string& name, const std::string& level) {
  return id + kEnter + "Y" + kEnter + name + kEnter + kCtrlHome + level + kEnter;
}

// A failed ASSERT leaves only this function; the calling test runs on with the failure recorded.
void EndProgram(vt::Terminal& t) {
  t.send(kF10);
  ASSERT_TRUE(t.wait_contains("Are You Sure You Want To End This Program?")) << t.dump();
  t.send(std::string("Y") + kEnter);
  ASSERT_TRUE(t.wait_exit()) << t.dump();
  EXPECT_EQ(t.exit_status(), 0);
}

namespace {

// Runs f with the working directory set to dir, the keyed layer fresh.
template <typename F>
void InDir(const vt::TempDir& dir, F f) {
  // The dictionary is opened by bare file names, so the working directory decides which one is
  // meant. A return inside f leaves only f, so the old directory is still restored.
  std::string old = std::filesystem::current_path().string();
  std::filesystem::current_path(dir.path);
  InitPageBuffer();
  f();
  std::filesystem::current_path(old);
}

}  // namespace

// An empty dictionary gives an empty map too, so the result alone does not tell it from files that
// failed to open.
std::map<std::string, UserRecord> ReadUsers(const vt::TempDir& dir) {
  std::map<std::string, UserRecord> users;
  InDir(dir, [&] {
    RecordFile f;
    KeyIndex x;
    OpenFileRead(f, kUserDataFile, kUserRecordSize);
    if (!AccessOK) return;
    OpenIndexRead(x, kUserIndexFile, kUserKeyLength, kUserDuplicates);
    if (!AccessOK) {
      CloseFile(f);
      return;
    }
    dict::ReadInKeyOrder(f, x, users);
    CloseIndex(x);
    CloseFile(f);
  });
  return users;
}

void WriteUsers(const vt::TempDir& dir, int n) {
  std::vector<dict::User> users;
  for (int i = 1; i <= n; ++i) {
    char id[16];
    // At least three digits: 7 gives U007, 100 gives U100. Ids sort in number order up to U999.
    std::snprintf(id, sizeof id, "U%03d", i);
    users.push_back({id, i % 256, "Name " + std::to_string(i)});
  }
  InDir(dir, [&] { dict::Write(".", users); });
}

// args goes to the shell unquoted, so it may hold several words. A failed cd gives a nonzero code
// without running menuctl; -1 means there was no normal exit.
int Menuctl(const vt::TempDir& dir, const std::string& args) {
  const int st = std::system(("cd '" + dir.path + "' && " + kMenuctl + " " + args + " >/dev/null 2>&1").c_str());
  return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

bool DictionarySound(const vt::TempDir& dir, std::string& output) {
  output.clear();
  bool sound = true;
  // The layer's own checker in this process, and keyed records only through it.
  InDir(dir, [&] {
    CheckResult data, tree;
    RecordFile f;
    KeyIndex x;
    // Indexed by record number, so with size 4 a key may name records 1 to 3. It stays empty when
    // the data file does not open, and then every reference found in the index is reported.
    std::vector<bool> free;
    if (OpenForCheck(f, kUserDataFile, kUserRecordSize, false, data)) {
      CheckDataFile(f, data, &free);
      os::rec_close(f.File);
    }
    if (OpenForCheck(x.Pages, kUserIndexFile, 20 * kUserKeyLength + 185, true, tree)) {
      // OpenForCheck is given only the page file, so the fields CheckIndex works with are set by
      // hand first.
      x.KeyLength = kUserKeyLength;
      x.Duplicates = false;
      x.Root = x.Pages.RootRec;
      CheckIndex(x, tree);
      os::rec_close(x.Pages.File);
    }
    for (int32_t r : tree.Refs)
      if (r < 1 || static_cast<size_t>(r) >= free.size() || free[static_cast<size_t>(r)])
        tree.Problems.push_back("a key names record " + std::to_string(r) + ", which is not live");
    for (const std::string& p : data.Problems) output += "USERDTY.DAT: " + p + "\n";
    for (const std::string& p : tree.Problems) output += "USERDTY.IDX: " + p + "\n";
    sound = data.Sound() && tree.Sound();
  });
  // And the administrator's tool, when it is built.
  if (std::filesystem::exists(kKeyedtool)) {
    std::string cmd = "cd '" + dir.path + "' && '" + kKeyedtool + "' check USERDTY.DAT 95 USERDTY.IDX 8 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return false;
    char buf[512];
    while (fgets(buf, sizeof buf, p)) output += buf;
    // The output is read to its end first; closing the pipe earlier could end the tool with
    // SIGPIPE and turn a good check into a failure.
    int status = pclose(p);
    sound = sound && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }
  return sound;
}

bool LogsIn(const vt::TempDir& dir, const std::string& id) {
  if (!std::filesystem::exists(dir.file("MAIN.MDF"))) {
    MenuRecord r;
    r.TextColor = 14;
    r.MenuColor = 1;
    r.HighlightColor = 15;
    r.ShadowColor = 8;
    r.MenuTitle = "Test Menu";
    // LogsInWith recognises the menu by this text, so the two must stay the same.
    r.Description = "Leave the menu";
    r.ProgramName = "END";
    uint8_t buf[kMenuRecordSize];
    PackMenuRecord(r, buf);
    // The length is given because a packed record may hold zero bytes, which would cut a plain C
    // string short.
    dir.write("MAIN.MDF", std::string(reinterpret_cast<const char*>(buf), kMenuRecordSize));
  }
  vt::Terminal t;
  vt::Spawn s;
  s.argv = {kMenuexec, "MAIN"};
  s.cwd = dir.path;
  return LogsInWith(t, s, id);
}

bool LogsInWith(vt::Terminal& t, const vt::Spawn& s, const std::string& id) {
  EXPECT_TRUE(t.start(s)) << t.error();
  // The executor has its own log-in: a prompt that does not come is a failure, never a reason
  // to look the id up some other way.
  if (!t.wait_contains("PLEASE ENTER YOUR USER IDENTIFICATION CODE")) {
    ADD_FAILURE() << id << ": no log-in prompt\n" << t.dump();
    return false;
  }
  t.send(id + kEnter);
  // Holds what the last look at the screen found. On a timeout it is false as for a refused id,
  // but the EXPECT also fails the test.
  bool in = false;
  EXPECT_TRUE(t.wait_for([&] {
    in = t.contains("Leave the menu");
    return in || t.contains("* WARNING *");
  })) << t.dump();
  return in;
}

}  // namespace umscene
