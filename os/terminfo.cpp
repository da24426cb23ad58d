// Terminal descriptions from terminfo. libtinfo is loaded with dlopen in a child process (see
// child.cpp), only for a terminal type the console does not know by name: a session on a known
// terminal never maps the library, and one on another keeps none of it either.
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <string>

#include "os/os.h"

namespace os {

namespace {

// The answer's layout: "1" (an entry was read), then one character per flag in the order of
// the fields of TermCaps (bce ech rep el ed cub1 cuf), then the line-drawing set's switch (S
// shift, G designate, 0 neither), the number of colours in decimal, a blank and acsc.
// An empty answer: no entry.
std::string read_in_child(const std::string& term) {
  void* lib = ::dlopen("libtinfo.so.6", RTLD_NOW | RTLD_LOCAL);
  if (!lib) return {};
  using Setupterm = int (*)(const char*, int, int*);
  using Tigetflag = int (*)(const char*);
  using Tigetnum = int (*)(const char*);
  using Tigetstr = char* (*)(const char*);
  auto setupterm = reinterpret_cast<Setupterm>(::dlsym(lib, "setupterm"));
  auto tigetflag = reinterpret_cast<Tigetflag>(::dlsym(lib, "tigetflag"));
  auto tigetnum = reinterpret_cast<Tigetnum>(::dlsym(lib, "tigetnum"));
  auto tigetstr = reinterpret_cast<Tigetstr>(::dlsym(lib, "tigetstr"));
  if (!setupterm || !tigetflag || !tigetnum || !tigetstr) return {};
  // setupterm asks the descriptor it is given for the window size: not the terminal's.
  const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  int err = 0;
  if (setupterm(term.c_str(), null, &err) != 0 || err != 1) return {};
  // tigetstr: a string, or null (absent), or (char*)-1 (not a string capability).
  auto str = [&](const char* cap) {
    const char* s = tigetstr(cap);
    return std::string(s != nullptr && s != reinterpret_cast<char*>(-1) ? s : "");
  };
  std::string out = "1";
  out += tigetflag("bce") > 0 ? '1' : '0';
  for (const char* cap : {"ech", "rep", "el", "ed", "cub1", "cuf"}) out += str(cap).empty() ? '0' : '1';
  const std::string smacs = str("smacs"), rmacs = str("rmacs");
  if (smacs == "\x0e" && rmacs == "\x0f" && str("enacs").find("\x1b)0") != std::string::npos)
    out += 'S';
  else if (smacs == "\x1b(0" && rmacs == "\x1b(B")
    out += 'G';
  else
    out += '0';
  out += std::to_string(tigetnum("colors"));
  std::string acsc = str("acsc");
  if (std::any_of(acsc.begin(), acsc.end(), [](char c) { return c <= ' ' || c > '~'; })) acsc.clear();
  return out + ' ' + acsc;
}

}  // namespace

bool read_terminfo(const char* term, TermCaps& caps) {
  if (!term || !*term) return false;
  const std::string name(term);
  ChildAnswer a = ask_child([name] { return read_in_child(name); });
  const std::string ans = take_answer(a);
  const size_t blank = ans.find(' ');
  if (ans.size() < 10 || ans[0] != '1' || blank == std::string::npos) return false;
  bool* flags[] = {&caps.bce, &caps.ech, &caps.rep, &caps.el, &caps.ed, &caps.cub1, &caps.cuf};
  for (int i = 0; i < 7; ++i) *flags[i] = ans[static_cast<size_t>(1 + i)] == '1';
  caps.acs_shift = ans[8] == 'S';
  caps.acs_designate = ans[8] == 'G';
  std::from_chars(ans.data() + 9, ans.data() + blank, caps.colors);
  caps.acsc = ans.substr(blank + 1);
  return true;
}

}  // namespace os
