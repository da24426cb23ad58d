// The menu directory of the first installation (an administrator account, a group of the menu
// users, a set-group-id directory of the administrator's) through a day of administration with
// both tools, as the administrator and as root: every file keeps its owner, group and mode, and
// the menu users keep logging in. A writer that cannot give a new file the old owner is refused
// and changes nothing. Root only: the accounts and groups are made with useradd / groupadd under
// names unique to this run and removed afterwards, also when a test fails; without root the
// tests are skipped. The programs' audit lines go nowhere: /dev/log, where there is one, is
// covered by /dev/null in a private mount namespace of this test program.
#include <grp.h>
#include <pwd.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>

#include "tests/common/kit.h"
#include "tests/e2e/menumaint_scene.h"
#include "tests/e2e/usermaint_scene.h"

namespace {

using namespace vt::keys;

const std::string kMenuctl = std::string(MENU_BIN_DIR) + "/menuctl/menuctl";

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void Spill(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

bool Quietly(const std::string& cmd) { return std::system((cmd + " >/dev/null 2>&1").c_str()) == 0; }

struct Result {
  int rc = -1;
  std::string out, err;
};

// The shell command cmd in dir; its exit code, standard output and standard error.
Result Sh(const std::string& dir, const std::string& cmd) {
  const std::string o = dir + "/../.out", e = dir + "/../.err";
  const int st = std::system(("cd '" + dir + "' && " + cmd + " >'" + o + "' 2>'" + e + "'").c_str());
  Result r;
  r.rc = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
  r.out = Slurp(o);
  r.err = Slurp(e);
  unlink(o.c_str());
  unlink(e.c_str());
  return r;
}

// No audit line of the programs reaches the machine's log; false when that cannot be made sure.
bool LogGoesNowhere() {
  static const bool done = [] {
    struct stat st;
    if (lstat("/dev/log", &st) != 0) return true;
    return unshare(CLONE_NEWNS) == 0 && mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
           mount("/dev/null", "/dev/log", nullptr, MS_BIND, nullptr) == 0;
  }();
  return done;
}

struct Account {
  std::string name;
  uid_t uid = 0;
  gid_t gid = 0;
};

// The group of the menu users, the administrator (a group of its own, not in the menu group, as
// useradd makes it) and one menu user (in the menu group), and the menu directory made as the
// README makes it: owned by the administrator, in the menu group, mode 2750.
struct Site {
  std::string group, base, dir;
  gid_t gid = 0;
  Account admin, user;
  bool ok = false;

  explicit Site(bool setgid_dir = true) {
    const std::string n = std::to_string(getpid() % 100000);
    group = "mgrp" + n;
    admin.name = "madm" + n;
    user.name = "musr" + n;
    char tmpl[] = "/tmp/menusite.XXXXXX";
    if (!mkdtemp(tmpl)) return;
    base = tmpl;
    dir = base + "/menus";
    if (chmod(base.c_str(), 0755) != 0 || !testkit::AccountCommand("groupadd " + group) ||
        !testkit::AccountCommand("useradd -M -U -s /bin/false " + admin.name) ||
        !testkit::AccountCommand("useradd -M -U -G " + group + " -s /bin/false " + user.name))
      return;
    for (Account* a : {&admin, &user}) {
      struct passwd* pw = getpwnam(a->name.c_str());
      if (!pw) return;
      a->uid = pw->pw_uid;
      a->gid = pw->pw_gid;
    }
    struct group* gr = getgrnam(group.c_str());
    if (!gr) return;
    gid = gr->gr_gid;
    ok = setgid_dir ? Quietly("install -d -o " + admin.name + " -g " + group + " -m 2750 " + dir)
                    : Quietly("install -d -o " + admin.name + " -g " + admin.name + " -m 755 " + dir);
  }
  ~Site() {
    if (!base.empty()) Quietly("rm -rf '" + base + "'");
    for (const std::string& u : {admin.name, user.name}) {
      testkit::AccountCommand("userdel " + u);
      testkit::AccountCommand("groupdel " + u);
    }
    testkit::AccountCommand("groupdel " + group);
  }
  std::string file(const std::string& name) const { return dir + "/" + name; }
  // A command line run as the administrator, with its groups.
  std::string AsAdmin(const std::string& cmd) const {
    return "setpriv --reuid=" + std::to_string(admin.uid) + " --regid=" + std::to_string(admin.gid) +
           " --init-groups " + cmd;
  }
  vt::Spawn Usermaint(bool as_admin) const {
    vt::Spawn s;
    s.argv = {umscene::kUsermaint};
    s.cwd = dir;
    if (as_admin) {
      s.uid = static_cast<int>(admin.uid);
      s.gid = static_cast<int>(admin.gid);
    }
    return s;
  }
  // "owner:group mode" of a file, as ls would show it in numbers.
  std::string OwnerOf(const std::string& name) const {
    struct stat st;
    if (stat(file(name).c_str(), &st) != 0) return name + ": missing";
    char mode[8];
    std::snprintf(mode, sizeof mode, "%o", static_cast<unsigned>(st.st_mode & 07777));
    return std::to_string(st.st_uid) + ":" + std::to_string(st.st_gid) + " " + mode;
  }
  std::string Expected(uid_t u, gid_t g, const char* mode) const {
    return std::to_string(u) + ":" + std::to_string(g) + " " + mode;
  }
  // The menu user logs in with the typed id: true when the menu came, false when refused. The
  // session goes on in keep when given.
  bool LogsIn(const std::string& id, vt::Terminal* keep = nullptr) const {
    vt::Terminal own;
    vt::Terminal& t = keep ? *keep : own;
    vt::Spawn s;
    s.argv = {umscene::kMenuexec, "MAIN"};
    s.cwd = dir;
    s.uid = static_cast<int>(user.uid);
    s.gid = static_cast<int>(user.gid);
    s.groups = {user.gid, gid};
    return umscene::LogsInWith(t, s, id);
  }
};

bool CanMakeAccounts() {
  return geteuid() == 0 && Quietly("(command -v useradd && command -v groupadd && command -v setpriv)");
}

const char* kMenuText =
    "title = \"Main Menu\"\n"
    "text_color = 15\nmenu_color = 1\nhighlight_color = 14\nshadow_color = 8\n"
    "[[item]]\ndescription = \"Leave the menu\"\nlevel = 0\nprogram = \"END\"\n";

const char* kFiles[] = {"MAIN.MDF", "USERDTY.DAT", "USERDTY.IDX", "SCANDTY.DAT", "SCANDTY.IDX"};

// usermaint on its form: adds (id, name, level) or deletes (name empty) each user, then ends.
void Usermaint(const Site& s, bool as_admin, const std::vector<std::vector<std::string>>& users,
               bool create = false, std::string* screen_after = nullptr) {
  vt::Terminal t;
  ASSERT_TRUE(t.start(s.Usermaint(as_admin))) << t.error();
  if (create) {
    ASSERT_TRUE(t.wait_contains("Do you want to create one")) << t.dump();
    t.send(std::string("Y") + kEnter);
  }
  ASSERT_TRUE(umscene::WaitNewCycle(t)) << t.dump();
  for (const std::vector<std::string>& u : users) {
    if (u[1].empty()) {
      t.send(u[0] + kF5);
      ASSERT_TRUE(t.wait_contains("DELETE")) << t.dump();
      t.send(std::string("Y") + kEnter);
      ASSERT_TRUE(t.wait_for([&] { return !t.contains("WARNING") && !t.contains("DELETE"); })) << t.dump();
      t.send(kCtrlHome);
    } else {
      t.send(umscene::AddKeys(u[0], u[1], u[2]));
    }
    ASSERT_TRUE(umscene::WaitNewCycle(t)) << u[0] << "\n" << t.dump();
  }
  umscene::EndProgram(t);
  if (screen_after) *screen_after = t.dump();
}

// menumaint saves the menu name: a new one with one item (after the question), an old one as it
// stands. Returns the screen at the end; a save refused ends menumaint with its run-time error.
std::string Menumaint(const Site& s, bool as_admin, const std::string& name, bool create) {
  vt::Terminal t;
  vt::Spawn sp = s.Usermaint(as_admin);
  sp.argv = {mmscene::kMenumaint};
  EXPECT_TRUE(t.start(sp)) << t.error();
  if (!mmscene::WaitCursor(t, 21, 5)) return "no form\n" + t.dump();
  t.send(name + kEnter);
  if (create) {
    if (!t.wait_contains("*** WARNING ***")) return "no question\n" + t.dump();
    t.send(std::string("Y") + kEnter);
    if (!mmscene::WaitCursor(t, 11, 7)) return "no title field\n" + t.dump();
    t.send(std::string("Tools") + kEnter + "Back" + kEnter + kEnter + "return" + kEnter + kEnter);
    if (!mmscene::WaitCursor(t, 3, 11)) return "no second item\n" + t.dump();
    t.send(kEsc);  // a blank description: back to the title
  }
  if (!mmscene::WaitCursor(t, 11, 7)) return "no title field\n" + t.dump();
  t.send(kEsc);  // saves
  if (!t.wait_for([&] { return t.exited() || (t.cursor_row() == 5 && t.cursor_col() == 21); }))
    return "no save\n" + t.dump();
  if (!t.exited()) mmscene::EndProgram(t);
  t.wait_exit();
  // The rows run together, so that a line wrapped over rows reads as written; then the dump.
  std::string rows;
  for (int r = 1; r <= 25; ++r) rows += t.row_text(r);
  return rows + "\n" + t.dump();
}

TEST(AdminFiles, TheFirstInstallationSurvivesADayOfChangesWithBothTools) {
  if (!CanMakeAccounts()) GTEST_SKIP() << "needs root, useradd, groupadd and setpriv";
  ASSERT_TRUE(LogGoesNowhere()) << "no private mount namespace to keep the audit lines from /dev/log";
  Site s;
  ASSERT_TRUE(s.ok);
  const std::string kept = s.Expected(s.admin.uid, s.gid, "640");
  auto expect_kept = [&](const std::string& when) {
    for (const char* f : kFiles) EXPECT_EQ(s.OwnerOf(f), kept) << f << " after " << when;
  };

  // The first menu and the first users, made new by the administrator: 640 in the menu group.
  Spill(s.base + "/main.toml", kMenuText);
  Result r = Sh(s.dir, s.AsAdmin(kMenuctl + " menu import ../main.toml MAIN.MDF"));
  ASSERT_EQ(r.rc, 0) << r.err;
  Usermaint(s, true, {{"ADMIN", "The Administrator", "255"}, {"CLERK", "A Clerk", "10"}}, true);
  Menumaint(s, true, "TOOLS", true);
  expect_kept("they were made");
  EXPECT_EQ(s.OwnerOf("TOOLS.MDF"), kept) << "menumaint made it";
  // The README's permissions, as root.
  ASSERT_TRUE(Quietly("cd '" + s.dir + "' && chown -R " + s.admin.name + ":" + s.group +
                  " . && chmod 2750 . && chmod 640 ./*.MDF USERDTY.DAT USERDTY.IDX SCANDTY.DAT SCANDTY.IDX"));
  EXPECT_TRUE(s.LogsIn("clerk"));
  // A session that stays in its menu through the whole day.
  vt::Terminal held;
  ASSERT_TRUE(s.LogsIn("clerk", &held));

  // The administrator adds with usermaint and changes, adds and deletes with menuctl.
  Usermaint(s, true, {{"BOB", "Bob", "5"}});
  expect_kept("usermaint as the administrator");
  EXPECT_TRUE(s.LogsIn("bob"));
  Spill(s.base + "/staff.csv", "id,name,level\nADMIN,The Administrator,255\nCLERK,A Clerk,20\nCAROL,Carol,7\n");
  r = Sh(s.dir, s.AsAdmin(kMenuctl + " users import ../staff.csv --delete-missing"));
  ASSERT_EQ(r.rc, 0) << r.err;
  EXPECT_EQ(r.err, "");
  expect_kept("menuctl as the administrator");
  EXPECT_TRUE(s.LogsIn("carol"));
  EXPECT_FALSE(s.LogsIn("bob"));

  // Root, which the tools warn, changes the files and they stay the administrator's.
  std::string screen;
  Usermaint(s, false, {{"DAVE", "Dave", "30"}}, false, &screen);
  expect_kept("usermaint as root");
  EXPECT_NE(screen.find("usermaint: warning: run as root in a directory that belongs to " + s.admin.name),
            std::string::npos)
      << screen;
  Spill(s.base + "/more.csv", "id,name,level\nERIN,Erin,40\n");
  r = Sh(s.dir, kMenuctl + " users import ../more.csv");
  ASSERT_EQ(r.rc, 0) << r.err;
  EXPECT_NE(r.err.find("menuctl: warning: run as root in a directory that belongs to " + s.admin.name +
                       "; the files it makes here belong to root: run menuctl as " + s.admin.name),
            std::string::npos)
      << r.err;
  r = Sh(s.dir, kMenuctl + " menu import ../main.toml MAIN.MDF");
  ASSERT_EQ(r.rc, 0) << r.err;
  Menumaint(s, false, "TOOLS", false);
  expect_kept("menuctl as root");
  EXPECT_EQ(s.OwnerOf("TOOLS.MDF"), kept) << "menumaint as root";
  EXPECT_TRUE(s.LogsIn("dave"));
  EXPECT_TRUE(s.LogsIn("erin"));

  // And the administrator carries on after root.
  Usermaint(s, true, {{"CAROL", "", ""}});
  r = Sh(s.dir, s.AsAdmin(kMenuctl + " menu import ../main.toml MAIN.MDF"));
  ASSERT_EQ(r.rc, 0) << r.err;
  expect_kept("the administrator after root");
  EXPECT_FALSE(s.LogsIn("carol"));
  EXPECT_TRUE(s.LogsIn("clerk"));
  EXPECT_EQ(Sh(s.dir, umscene::kKeyedtool + " check USERDTY.DAT 95 USERDTY.IDX 8").rc, 0);
  held.send(kEnter);  // its one item, END
  ASSERT_TRUE(held.wait_exit()) << held.dump();
  EXPECT_EQ(held.exit_status(), 0);
}

// Root replaces every kind of file a program replaces by a rename: each keeps the owner, group
// and mode of the file before it, an unusual mode included.
TEST(AdminFiles, EveryReplacementByRootKeepsOwnerGroupAndMode) {
  if (!CanMakeAccounts()) GTEST_SKIP() << "needs root, useradd, groupadd and setpriv";
  ASSERT_TRUE(LogGoesNowhere()) << "no private mount namespace to keep the audit lines from /dev/log";
  Site s(false);
  ASSERT_TRUE(s.ok);
  Spill(s.base + "/main.toml", kMenuText);
  Spill(s.base + "/a.csv", "id,name,level\nA,One,1\n");
  ASSERT_EQ(Sh(s.dir, s.AsAdmin(kMenuctl + " menu import ../main.toml MAIN.MDF")).rc, 0);
  ASSERT_EQ(Sh(s.dir, s.AsAdmin(kMenuctl + " users import ../a.csv")).rc, 0);
  Spill(s.file("KACCESS.ERR"), "an old report\r\n");
  const std::string odd = s.Expected(s.admin.uid, s.gid, "604");
  auto reset = [&] {
    for (const char* f : {"MAIN.MDF", "USERDTY.IDX", "KACCESS.ERR"})
      ASSERT_EQ(chown(s.file(f).c_str(), s.admin.uid, s.gid) | chmod(s.file(f).c_str(), 0604), 0) << f;
  };
  struct Case {
    const char* what;
    const char* file;
    std::function<void()> run;
  };
  const std::vector<Case> cases = {
      {"menuctl menu import", "MAIN.MDF",
       [&] { EXPECT_EQ(Sh(s.dir, kMenuctl + " menu import ../main.toml MAIN.MDF").rc, 0); }},
      {"menuctl users import", "USERDTY.IDX",
       [&] {
         Spill(s.base + "/b.csv", "id,name,level\nA,One,1\nB,Two,2\n");
         EXPECT_EQ(Sh(s.dir, kMenuctl + " users import ../b.csv").rc, 0);
       }},
      {"usermaint", "USERDTY.IDX", [&] { Usermaint(s, false, {{"C", "Three", "3"}}); }},
      {"menumaint", "MAIN.MDF", [&] { Menumaint(s, false, "MAIN", false); }},
      {"keyedtool rebuild", "USERDTY.IDX",
       [&] { EXPECT_EQ(Sh(s.dir, umscene::kKeyedtool + " rebuild USERDTY.DAT 95 USERDTY.IDX 8 4").rc, 0); }},
      {"the fatal report", "KACCESS.ERR",
       [&] {
         // A dictionary whose data file is damaged: the keyed layer's fatal error writes its report.
         const std::string dat = Slurp(s.file("USERDTY.DAT"));
         Spill(s.file("USERDTY.DAT"), std::string(95, '\x7f'));
         EXPECT_EQ(Sh(s.dir, kMenuctl + " users export").rc, 3);
         Spill(s.file("USERDTY.DAT"), dat);
         EXPECT_NE(Slurp(s.file("KACCESS.ERR")).find("Keyed Access Fatal Error"), std::string::npos);
       }},
  };
  for (const Case& c : cases) {
    reset();
    c.run();
    EXPECT_EQ(s.OwnerOf(c.file), odd) << c.what;
  }
}

// A file the writer cannot give its owner (root's, writable by everyone) is not replaced: the
// tool says why, and the file and its owner stay as they were.
TEST(AdminFiles, AReplacementThatWouldChangeTheOwnerIsRefused) {
  if (!CanMakeAccounts()) GTEST_SKIP() << "needs root, useradd, groupadd and setpriv";
  ASSERT_TRUE(LogGoesNowhere()) << "no private mount namespace to keep the audit lines from /dev/log";
  Site s(false);
  ASSERT_TRUE(s.ok);
  Spill(s.base + "/main.toml", kMenuText);
  Spill(s.base + "/a.csv", "id,name,level\nA,One,1\n");
  Spill(s.base + "/b.csv", "id,name,level\nA,One,1\nB,Two,2\n");
  ASSERT_EQ(Sh(s.dir, s.AsAdmin(kMenuctl + " menu import ../main.toml MAIN.MDF")).rc, 0);
  ASSERT_EQ(Sh(s.dir, s.AsAdmin(kMenuctl + " users import ../a.csv")).rc, 0);
  for (const char* f : {"MAIN.MDF", "USERDTY.IDX"})
    ASSERT_EQ(chown(s.file(f).c_str(), 0, 0) | chmod(s.file(f).c_str(), 0666), 0);
  const std::string root = s.Expected(0, 0, "666");
  const std::string why = "not replaced: it belongs to root:root, which this account (" + s.admin.name + ":" +
                          s.admin.name + ") cannot give the file that replaces it; run the program as its owner";
  const std::string idx = Slurp(s.file("USERDTY.IDX")), dat = Slurp(s.file("USERDTY.DAT")),
                    mdf = Slurp(s.file("MAIN.MDF"));
  auto unchanged = [&](const std::string& what) {
    EXPECT_EQ(s.OwnerOf("USERDTY.IDX"), root) << what;
    EXPECT_EQ(s.OwnerOf("MAIN.MDF"), root) << what;
    EXPECT_TRUE(Slurp(s.file("USERDTY.IDX")) == idx) << what;
    EXPECT_TRUE(Slurp(s.file("MAIN.MDF")) == mdf) << what;
  };

  Result r = Sh(s.dir, s.AsAdmin(kMenuctl + " users import ../b.csv"));
  EXPECT_EQ(r.rc, 1);
  EXPECT_EQ(r.err, "menuctl: USERDTY.IDX: " + why + "; nothing changed\n");
  EXPECT_TRUE(Slurp(s.file("USERDTY.DAT")) == dat);
  unchanged("menuctl users import");
  r = Sh(s.dir, s.AsAdmin(kMenuctl + " menu import ../main.toml MAIN.MDF"));
  EXPECT_EQ(r.rc, 1);
  EXPECT_EQ(r.err, "menuctl: MAIN.MDF: " + why + "; nothing changed\n");
  unchanged("menuctl menu import");
  r = Sh(s.dir, s.AsAdmin(umscene::kKeyedtool + " rebuild USERDTY.DAT 95 USERDTY.IDX 8 4"));
  EXPECT_EQ(r.rc, 1);
  EXPECT_NE(r.err.find(why), std::string::npos) << r.err;
  unchanged("keyedtool rebuild");
  EXPECT_EQ(access(s.file("USERDTY.IDX.new").c_str(), F_OK), -1);

  // menumaint: the save ends in run-time error 5, and the reason line follows the screen.
  const std::string screen = Menumaint(s, true, "MAIN", false);
  EXPECT_NE(screen.find("Runtime error 5"), std::string::npos) << screen;
  EXPECT_NE(screen.find("/MAIN.MDF: " + why), std::string::npos) << screen;
  unchanged("menumaint");
  EXPECT_EQ(access(s.file("MAIN.MDF.$$$").c_str(), F_OK), -1);

  // usermaint: the add ends in its run-time error, and the reason line follows the screen.
  vt::Terminal t;
  ASSERT_TRUE(t.start(s.Usermaint(true))) << t.error();
  ASSERT_TRUE(umscene::WaitNewCycle(t)) << t.dump();
  t.send(umscene::AddKeys("NEW", "New", "3"));
  ASSERT_TRUE(t.wait_exit()) << t.dump();
  EXPECT_EQ(t.exit_status(), 4);
  EXPECT_TRUE(t.contains("usermaint: USERDTY.IDX: not replaced: it belongs to root:root")) << t.dump();
  unchanged("usermaint");
  EXPECT_EQ(Sh(s.dir, umscene::kKeyedtool + " check USERDTY.DAT 95 USERDTY.IDX 8").rc, 0);
}

// The lock list is read by every menu user's log-in: a first one takes the dictionary's group
// and mode, and where the administrator cannot give it that group (a directory without its
// set-group-id bit, the administrator not in the group) nothing is made, since a list the menu
// users cannot read would refuse them all.
TEST(AdminFiles, TheLockListIsAsReadableAsTheDictionaryOrNotMade) {
  if (!CanMakeAccounts()) GTEST_SKIP() << "needs root, useradd, groupadd and setpriv";
  ASSERT_TRUE(LogGoesNowhere()) << "no private mount namespace to keep the audit lines from /dev/log";
  Site s;
  ASSERT_TRUE(s.ok);
  Spill(s.base + "/main.toml", kMenuText);
  Spill(s.base + "/staff.csv", "id,name,level\nann,Ann,1\nbob,Bob,2\n");
  ASSERT_EQ(Sh(s.dir, s.AsAdmin(kMenuctl + " menu import ../main.toml MAIN.MDF")).rc, 0);
  ASSERT_EQ(Sh(s.dir, s.AsAdmin(kMenuctl + " users import ../staff.csv")).rc, 0);
  ASSERT_EQ(chmod(s.dir.c_str(), 0750), 0);  // the set-group-id bit off: new files get the admin's group
  // Refused as every change is there (the index could not keep its group either) ...
  Result r = Sh(s.dir, s.AsAdmin(kMenuctl + " users lock ann"));
  EXPECT_EQ(r.rc, 1) << r.err;
  EXPECT_EQ(r.err.rfind("menuctl: USERDTY.IDX: not replaced: it belongs to", 0), 0u) << r.err;
  // ... and by the list itself where only the data file is in the menu users' group.
  ASSERT_EQ(chown(s.file("USERDTY.IDX").c_str(), s.admin.uid, s.admin.gid), 0);
  r = Sh(s.dir, s.AsAdmin(kMenuctl + " users lock ann"));
  EXPECT_EQ(r.rc, 1) << r.err;
  EXPECT_EQ(r.err, "menuctl: USERDTY.LCK: not made: USERDTY.DAT belongs to the group " + s.group +
                       ", which this account cannot give a new file beside it; nothing changed\n");
  EXPECT_NE(access(s.file("USERDTY.LCK").c_str(), F_OK), 0);
  ASSERT_EQ(chown(s.file("USERDTY.IDX").c_str(), s.admin.uid, s.gid), 0);
  ASSERT_EQ(chmod(s.file("USERDTY.IDX").c_str(), 0640), 0);
  EXPECT_TRUE(s.LogsIn("ann"));
  ASSERT_EQ(chmod(s.dir.c_str(), 02750), 0);
  r = Sh(s.dir, s.AsAdmin(kMenuctl + " users lock ann"));
  ASSERT_EQ(r.rc, 0) << r.err;
  EXPECT_EQ(s.OwnerOf("USERDTY.LCK"), s.Expected(s.admin.uid, s.gid, "640"));
  EXPECT_FALSE(s.LogsIn("ann"));
  EXPECT_TRUE(s.LogsIn("bob"));
  // A list changed later keeps its group and mode.
  ASSERT_EQ(Sh(s.dir, s.AsAdmin(kMenuctl + " users lock bob")).rc, 0);
  EXPECT_EQ(s.OwnerOf("USERDTY.LCK"), s.Expected(s.admin.uid, s.gid, "640"));
}

}  // namespace
