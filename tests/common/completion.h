// What a program's bash completion (completions/PROGRAM) offers for the words typed, the word
// at (the place among words; by default the last one) being completed, run in dir with the
// built programs first on PATH. bash-completion's functions are stood in for (no file is
// listed), so it runs without bash-completion installed.
#pragma once

#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace testkit {

inline std::string Completed(const std::string& dir, const std::string& program, const std::vector<std::string>& words,
                             int at = -1) {
  const int cword = at < 0 ? static_cast<int>(words.size()) : at + 1;
  std::string cmd = "cd '" + dir + "' && CWORD=" + std::to_string(cword) + " PATH='" + std::string(MENU_BIN_DIR) + "/menuctl:" + MENU_BIN_DIR +
                    "/menuexec':\"$PATH\" bash -c '"
                    "_init_completion() { cur=${COMP_WORDS[COMP_CWORD]}; prev=${COMP_WORDS[COMP_CWORD-1]}; "
                    "words=(\"${COMP_WORDS[@]}\"); cword=$COMP_CWORD; }; _filedir() { :; }; complete() { :; }; "
                    ". \"$1\"; fn=_$2; shift 2; COMP_WORDS=(\"$@\"); COMP_CWORD=$CWORD; COMPREPLY=(); \"$fn\"; "
                    "for w in \"${COMPREPLY[@]}\"; do printf \"%s\\n\" \"$w\"; done' _ '" + std::string(MENU_SOURCE_DIR) + "/completions/" +
                    program + "' " + program + " " + program;
  for (const std::string& w : words) cmd += " '" + w + "'";
  cmd += " >'" + dir + "/.completed' 2>/dev/null";
  std::system(cmd.c_str());
  std::ifstream in(dir + "/.completed");
  std::ostringstream s;
  s << in.rdbuf();
  std::remove((dir + "/.completed").c_str());
  return s.str();
}

}  // namespace testkit
