// menu check over small trees of menus: the tree a level reaches, and each fault that menuexec
// would meet (a nested menu or program that is not there, a program that cannot run, a missing
// batch file, RETURN in the first menu, nesting deeper than 16, a cycle).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <map>

#include "tests/menuctl/run.h"
#include "toolkit/menufile.h"

namespace {

using namespace ctltest;

// A menu record cut down to what these trees vary. Trees fill it by position, in the order
// description, level, program, and the tests then change single programs through the tree's
// indices, which count from 0.
struct Item {
  const char* description;
  int level;
  std::string program;
};
using Tree = std::map<std::string, std::vector<Item>>;

// Each item becomes a full packed record, and the records of a menu stand one after another in the
// order listed. The title is repeated in each record, so MAIN.MDF carries "MAIN.MDF title"
// throughout. A test may call this again in the same directory to put a changed tree over the
// first.
void Write(const Scratch& d, const Tree& tree) {
  for (const auto& [name, items] : tree) {
    std::string bytes;
    for (const Item& it : items) {
      MenuRecord r;
      r.MenuTitle = name + " title";
      r.Description = it.description;
      r.SecurityLevel = static_cast<uint8_t>(it.level);
      r.ProgramName = it.program;
      uint8_t raw[kMenuRecordSize];
      PackMenuRecord(r, raw);
      bytes.append(reinterpret_cast<const char*>(raw), kMenuRecordSize);
    }
    Spill(d.file(name), bytes);
  }
  Spill(d.file("TOOL"), "#!/bin/sh\n");
  // TOOL gets its execute bits here and PLAIN does not: the "not executable" case depends on that
  // difference.
  chmod(d.file("TOOL").c_str(), 0755);
  Spill(d.file("PLAIN"), "text\n");
  Spill(d.file("GO.BAT"), "echo\n");
}

// A sound tree: every kind of item, nested menus two deep.
Tree Sound() {
  // The fault cases change items by position, so the order matters: in MAIN.MDF index 1 is the
  // program and index 2 the batch file, and index 0 of SUB.MDF and of DEEP.MDF is what the deeper
  // cases replace.
  return {{"MAIN.MDF", {{"Tools", 0, "SUB.MDF"}, {"Run", 10, "TOOL"}, {"Batch", 20, "GO.BAT one two"}, {"Quit", 0, "END"}}},
          {"SUB.MDF", {{"Deeper", 50, "DEEP.MDF"}, {"Back", 0, "RETURN"}}},
          {"DEEP.MDF", {{"Top", 200, "TOOL"}, {"Back", 0, "RETURN"}}}};
}

TEST(MenuCheck, ASoundTreeWithTheLowestLevelOfEachItem) {
  Scratch d;
  Write(d, Sound());
  Result r = Menuctl(d.path, "menu check MAIN.MDF");
  EXPECT_EQ(r.rc, 0) << r.out;
  EXPECT_NE(r.out.find("No problems found."), std::string::npos) << r.out;
  // Items inside DEEP.MDF need at least level 50 (the item that leads there), Top needs 200.
  EXPECT_NE(r.out.find("[ 50] Back -> RETURN"), std::string::npos) << r.out;
  // The level printed is the highest on the way to an item: for Top that is max(0, 50, 200) = 200,
  // through Tools and Deeper, while the Back beside it gives max(0, 50, 0) = 50.
  EXPECT_NE(r.out.find("[200] Top -> TOOL"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("[ 20] Batch -> GO.BAT one two"), std::string::npos) << r.out;
}

TEST(MenuCheck, ALevelSeesOnlyWhatItReaches) {
  Scratch d;
  Write(d, Sound());
  // Level 10 still sees Run, whose own level is 10, but not Batch at 20. It enters SUB.MDF through
  // Tools (0) and stops at Deeper (50), so DEEP.MDF must not even be named.
  Result r = Menuctl(d.path, "menu check MAIN.MDF --level 10");
  EXPECT_EQ(r.rc, 0) << r.out;
  EXPECT_NE(r.out.find("Run -> TOOL"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("Batch"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("DEEP.MDF"), std::string::npos) << r.out;
  // A fault past what the level reaches is not the level's.
  Tree t = Sound();
  // Top, behind the level 50 item, now names a missing program. The same tree is therefore sound
  // for level 10 and faulty when checked without a level.
  t["DEEP.MDF"][0].program = "GONE";
  Write(d, t);
  EXPECT_EQ(Menuctl(d.path, "menu check MAIN.MDF --level 10").rc, 0);
  EXPECT_EQ(Menuctl(d.path, "menu check MAIN.MDF").rc, 1);
}

TEST(MenuCheck, TheTreeAsJson) {
  Scratch d;
  Tree t = Sound();
  t["DEEP.MDF"][0].program = "GONE";
  Write(d, t);
  Result r = Menuctl(d.path, "menu check MAIN.MDF --json");
  EXPECT_EQ(r.rc, 1) << r.err;
  // The query is an expression over the parsed document, bound to d, and its result is compared as
  // text, so key order and the closing line break count. The "level" key is there only when
  // --level was given.
  EXPECT_EQ(JsonQuery(d, r.out, "[d['problems'], 'level' in d, d['menu']['file'], d['menu']['title']]"),
            "[[\"program GONE does not exist\"], false, \"MAIN.MDF\", \"MAIN.MDF title\"]\n");
  // The fault sits at the item that has it, two menus down; levels are the lowest that reach.
  EXPECT_EQ(JsonQuery(d, r.out, "d['menu']['items'][0]['menu']['items'][0]['menu']['items'][0]"),
            "{\"description\": \"Top\", \"item\": 1, \"level\": 200, \"problems\": [\"program GONE does not "
            "exist\"], \"program\": \"GONE\"}\n");
  EXPECT_EQ(JsonQuery(d, r.out, "[i['level'] for i in d['menu']['items']]"), "[0, 10, 20, 0]\n");
  r = Menuctl(d.path, "menu check MAIN.MDF --level 10 --json");
  EXPECT_EQ(r.rc, 0);
  // Batch (20) is left out of the list rather than marked, so the three items left are those at
  // levels 0, 10 and 0.
  EXPECT_EQ(JsonQuery(d, r.out, "[d['level'], d['problems'], [i['program'] for i in d['menu']['items']]]"),
            "[10, [], [\"SUB.MDF\", \"TOOL\", \"END\"]]\n");
  r = Menuctl(d.path, "menu check NONE.MDF --json");
  // A first menu that cannot be found still yields a menu object, with an empty item list, so a
  // reader of the JSON need not treat it apart.
  EXPECT_EQ(JsonQuery(d, r.out, "[d['problems'], d['menu']['items']]"), "[[\"menu NONE.MDF does not exist\"], []]\n");
}

TEST(MenuCheck, EachFaultIsReported) {
  // One fault put into an otherwise sound tree. The change is a plain function pointer, so the
  // lambdas cannot capture anything, and the report is the text expected right after the "!! "
  // mark.
  struct Case {
    const char* what;
    void (*change)(Tree&);
    const char* report;
  };
  const std::vector<Case> cases = {
      {"missing nested menu", [](Tree& t) { t["SUB.MDF"][0].program = "NONE.MDF"; }, "menu NONE.MDF does not exist"},
      {"missing program", [](Tree& t) { t["MAIN.MDF"][1].program = "NOWHERE"; }, "program NOWHERE does not exist"},
      {"not executable", [](Tree& t) { t["MAIN.MDF"][1].program = "PLAIN"; }, "program PLAIN is not executable"},
      {"a directory", [](Tree& t) { t["MAIN.MDF"][1].program = "/tmp"; }, "program /tmp does not exist"},
      {"missing batch file", [](Tree& t) { t["MAIN.MDF"][2].program = "LOST.BAT x"; }, "batch file LOST.BAT is missing"},
      {"RETURN first", [](Tree& t) { t["MAIN.MDF"].push_back({"Back", 0, "RETURN"}); }, "RETURN in the first menu"},
      {"cycle", [](Tree& t) { t["DEEP.MDF"][0].program = "MAIN.MDF"; }, "cycle: MAIN.MDF"},
      {"self", [](Tree& t) { t["SUB.MDF"][1].program = "SUB.MDF"; }, "cycle: SUB.MDF"},
      {"deeper than 16",
       [](Tree& t) {
         // MAIN, SUB and DEEP are menus 1 to 3, so N1 is the 4th, N13 the 16th and N14 the 17th,
         // the first one refused.
         t["DEEP.MDF"][0].program = "N1.MDF";
         for (int i = 1; i <= 14; ++i)
           t["N" + std::to_string(i) + ".MDF"] = {{"On", 0, "N" + std::to_string(i + 1) + ".MDF"}};
         // N14 leads here, so the chain ends in a menu that exists and the depth is the only fault
         // in the tree.
         t["N15.MDF"] = {{"End", 0, "END"}};
       },
       "nesting deeper than 16 menus: menuexec refuses N14.MDF"},
      {"beyond the box",
       [](Tree& t) {
         // SUB.MDF has 2 items already; 12 more make 14, and Lost becomes item 15. Only Lost may
         // be reported, so the first 14 must pass.
         for (int i = 0; i < 12; ++i) t["SUB.MDF"].push_back({"More", 0, "END"});
         t["SUB.MDF"].push_back({"Lost", 0, "END"});
       },
       "item 15 (Lost) is never shown"},
  };
  for (const Case& c : cases) {
    Scratch d;
    // A new tree and directory for each case keep one fault from showing up in the next.
    Tree t = Sound();
    c.change(t);
    Write(d, t);
    Result r = Menuctl(d.path, "menu check MAIN.MDF");
    EXPECT_EQ(r.rc, 1) << c.what << "\n" << r.out;
    EXPECT_NE(r.out.find(std::string("!! ") + c.report), std::string::npos) << c.what << "\n" << r.out;
    // The count must be exactly one: it shows that the change brought no second fault and that the
    // fault is not counted twice.
    EXPECT_NE(r.out.find("1 problem found."), std::string::npos) << c.what << "\n" << r.out;
  }
}

TEST(MenuCheck, SixteenMenusDeepIsStillSound) {
  Scratch d;
  Tree t = Sound();
  t["DEEP.MDF"][0].program = "N1.MDF";  // MAIN, SUB, DEEP, N1..N13: 16 menus
  // N1 to N12 each lead on and N13 ends the chain, one menu short of the depth that the "deeper
  // than 16" case has refused.
  for (int i = 1; i <= 12; ++i) t["N" + std::to_string(i) + ".MDF"] = {{"On", 0, "N" + std::to_string(i + 1) + ".MDF"}};
  t["N13.MDF"] = {{"End", 0, "END"}};
  Write(d, t);
  Result r = Menuctl(d.path, "menu check MAIN.MDF");
  EXPECT_EQ(r.rc, 0) << r.out;
}

// The scratch directory holds no menu at all. That is a finding of the check, reported on standard
// output with exit code 1, and not a usage error, which would give 2.
TEST(MenuCheck, AMissingFirstMenu) {
  Scratch d;
  Result r = Menuctl(d.path, "menu check NONE.MDF");
  EXPECT_EQ(r.rc, 1);
  EXPECT_NE(r.out.find("menu NONE.MDF does not exist"), std::string::npos) << r.out;
}

}  // namespace

namespace {

// Items that call sudo, su, pkexec or passwd fail contained (no new privileges): each is a
// problem unless named with --uncontained, which menu check then says.
TEST(MenuCheck, PrivilegedCallsOutsideUncontainedItemsAreProblems) {
  Scratch d;
  Tree t = {{"MAIN.MDF", {{"Print", 0, "PRINT.BAT"}, {"Users", 0, "USERS.BAT"}, {"Plain", 0, "PLAIN.BAT"},
                          {"Password", 0, "/usr/bin/passwd"}, {"Run", 0, "TOOL"}}}};
  // This also creates TOOL, which the Run item needs in order to add no problem of its own. The
  // batch files have to be written separately.
  Write(d, t);
  Spill(d.file("PRINT.BAT"), "#!/bin/sh\nsudo -n /usr/sbin/cupsenable p1\n");
  // The call is given by its full path and sits inside a command substitution; it must be found
  // all the same and reported as written, /bin/su.
  Spill(d.file("USERS.BAT"), "#!/bin/sh\nx=$(/bin/su - op -c id)\n");
  // Names that only hold the words are no calls.
  Spill(d.file("PLAIN.BAT"), "#!/bin/sh\necho sudoers passwd.txt > /dev/null\n");
  Result r = Menuctl(d.path, "menu check MAIN.MDF");
  EXPECT_EQ(r.rc, 1) << r.out;
  EXPECT_NE(r.out.find("!! batch file PRINT.BAT calls sudo, which fails in a contained item"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("!! batch file USERS.BAT calls /bin/su,"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("!! program /usr/bin/passwd, which fails"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("PLAIN.BAT calls"), std::string::npos) << r.out;
  // PRINT.BAT, USERS.BAT and the direct passwd item make three; PLAIN.BAT and TOOL add none.
  EXPECT_NE(r.out.find("3 problems found."), std::string::npos) << r.out;
  // The option is repeated, once for each program. The batch files are named here by full path
  // while the menu has only their bare names, so the two forms must be matched to each other.
  r = Menuctl(d.path, "menu check MAIN.MDF --uncontained " + d.file("PRINT.BAT") + " --uncontained " +
                          d.file("USERS.BAT") + " --uncontained /usr/bin/passwd");
  EXPECT_EQ(r.rc, 0) << r.out;
  EXPECT_NE(r.out.find("uncontained: PRINT.BAT runs without containment"), std::string::npos) << r.out;
  // Only PRINT.BAT is exempt here, so the other two problems remain; the test looks just for the
  // mark on the exempt item, in the raw text with its spacing.
  r = Menuctl(d.path, "menu check MAIN.MDF --json --uncontained " + d.file("PRINT.BAT"));
  EXPECT_NE(r.out.find("\"uncontained\" : true"), std::string::npos) << r.out;
}

}  // namespace
