// What the user maintenance scenes share: the real usermaint started in a directory, waits for
// its form, a direct reader of the dictionary, the file checker and the executor's log-in.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "tests/common/vtscreen.h"
#include "toolkit/userrec.h"

namespace umscene {

const std::string kUsermaint = std::string(MENU_BIN_DIR) + "/usermaint/usermaint";
const std::string kMenuexec = std::string(MENU_BIN_DIR) + "/menuexec/menuexec";
const std::string kKeyedtool = std::string(MENU_BIN_DIR) + "/tools/keyedtool/keyedtool";
const std::string kMenuctl = std::string(MENU_BIN_DIR) + "/menuctl/menuctl";

vt::Spawn Usermaint(const vt::TempDir& dir);
// The form waits for a new user id: the id and name fields blank, the cursor on the id.
bool AtNewCycle(const vt::Terminal& t);
bool WaitNewCycle(vt::Terminal& t, int deadline_ms = 10000);
// Keys that add a user through the form, from a new cycle (the level field cleared first).
std::string AddKeys(const std::string& id, const std::string& name, const std::string& level);
// F10, Y: the program ends with exit code 0.
void EndProgram(vt::Terminal& t);

// The dictionary read through the keyed layer in this process: id -> record (every key's
// record must hold that id). Empty map when the files cannot be opened.
std::map<std::string, UserRecord> ReadUsers(const vt::TempDir& dir);
// Writes a dictionary of n users U001.. with names "Name 1".. and levels i mod 256.
void WriteUsers(const vt::TempDir& dir, int n);
// menuctl with these arguments in dir, its output thrown away; the exit code.
int Menuctl(const vt::TempDir& dir, const std::string& args);
// keyedtool check on both files of the user dictionary; its output on failure.
bool DictionarySound(const vt::TempDir& dir, std::string& output);
// menuexec MAIN (MAIN.MDF written when missing) with the id typed at the log-in: true when the
// menu came up, false when the id was refused.
bool LogsIn(const vt::TempDir& dir, const std::string& id);
// Starts the executor s in t and types id at its log-in: true when the menu came up ("Leave the
// menu"), false when the id was refused or no prompt came (a failure of the test).
bool LogsInWith(vt::Terminal& t, const vt::Spawn& s, const std::string& id);

}  // namespace umscene
