// Running the real menuctl (and keyedtool) in a scratch directory and reading what it printed.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/common/kit.h"

namespace ctltest {

struct Result {
  int rc = -1;
  std::string out, err;
};

inline std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void Spill(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// Runs "program args" with dir as the current directory.
inline Result Exec(const std::string& dir, const std::string& program, const std::string& args) {
  const std::string cmd = "cd '" + dir + "' && " + program + " " + args + " >'" + dir + "/.out' 2>'" + dir + "/.err'";
  Result r;
  const int st = std::system(cmd.c_str());
  r.rc = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
  r.out = Slurp(dir + "/.out");
  r.err = Slurp(dir + "/.err");
  unlink((dir + "/.out").c_str());
  unlink((dir + "/.err").c_str());
  return r;
}

inline Result Menuctl(const std::string& dir, const std::string& args) {
  return Exec(dir, std::string(MENU_BIN_DIR) + "/menuctl/menuctl", args);
}

inline Result Keyedtool(const std::string& dir, const std::string& args) {
  return Exec(dir, std::string(MENU_BIN_DIR) + "/tools/keyedtool/keyedtool", args);
}

// A scratch directory, removed with everything in it.
struct Scratch {
  testkit::TempDir dir;
  const std::string& path = dir.path();
  std::string file(const std::string& name) const { return dir.at(name); }
};

// A JSON document read back by another parser: Python's json module loads it, then the
// expression (over the document d) is printed as canonical JSON (sorted keys, one line).
inline std::string JsonQuery(const Scratch& s, const std::string& json, const std::string& expr = "d") {
  Spill(s.file("doc.json"), json);
  Spill(s.file("query.py"), "import json\nd = json.load(open('doc.json', encoding='utf-8'))\n"
                            "print(json.dumps(" + expr + ", sort_keys=True))\n");
  Result r = Exec(s.path, "python3", "query.py");
  return r.rc == 0 ? r.out : "python3 failed: " + r.err;
}

}  // namespace ctltest
