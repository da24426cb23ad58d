// menuctl menu check: the tree of menus a user reaches from the first menu, as menuexec would
// show it, and the faults on the way.
//
// menuexec drops every record above the user's level when it loads a menu, so a user of level
// N reaches the items of level N or less, and the nested menus they name. Without a level every
// item is shown with the lowest level that reaches it (the highest level on its way). Names are
// taken as menuexec takes them: relative to the current directory, which is where menuexec runs.

#include <cstdio>
#include <iostream>

#include <toml++/toml.h>

#include "os/os.h"
#include "menuctl/menuctl.h"
#include "toolkit/screen.h"

namespace menuctl {

namespace {

// Stored text as the screen shows it (byte 0 as the blank it shows as).
std::string Shown(std::string bytes) {
  for (char& c : bytes)
    if (c == 0) c = ' ';
  return BytesToUtf8(bytes);
}

constexpr int kMaxDepth = 16;    // menuexec refuses a 17th nested menu
constexpr int kShownItems = 13;  // the rows of menuexec's menu box

// The programs that need privileges a contained item's processes cannot have (no new
// privileges): an item that calls them works only when menuexec runs it uncontained.
const char* const kPrivileged[] = {"sudo", "su", "pkexec", "passwd"};

bool PrivilegedName(const std::string& word) {
  const std::string base = word.substr(word.rfind('/') + 1);
  for (const char* p : kPrivileged)
    if (base == p) return true;
  return false;
}

// The first privileged program the script names as a word of its own (between blanks and the
// shell's operators), or empty; the first 64 KiB are looked at.
std::string PrivilegedCall(const std::string& path) {
  os::RecFile f;
  if (os::rec_open_read(f, path, 1) != 0) return std::string();
  std::string text;
  char c;
  while (text.size() < 65536 && os::rec_read(f, &c) == 0) text.push_back(c);
  os::rec_close(f);
  std::string word;
  for (size_t i = 0; i <= text.size(); ++i) {
    const char ch = i < text.size() ? text[i] : '\n';
    if (std::string(" \t\r\n;|&()`'\"$").find(ch) == std::string::npos) {
      word.push_back(ch);
      continue;
    }
    if (PrivilegedName(word)) return word;
    word.clear();
  }
  return std::string();
}

struct Place {
  os::FileId Id;
  std::string Name;
};

// The walk prints the tree as text, or builds it as the JSON document (menuctl(1) names its
// fields): every problem goes to the node it was found at and to the flat list of all.
struct Walk {
  std::optional<int> Level;
  std::vector<os::FileId> Uncontained;  // the item programs menuexec runs uncontained
  std::vector<Place> Path;  // the menus from the first one to the one being walked
  int Problems = 0;
  bool Json = false;
  toml::array* Sink = nullptr;  // the problems of the node being walked
  toml::array All;

  void Problem(int indent, const std::string& what) {
    if (!Json) std::printf("%*s!! %s\n", indent, "", what.c_str());
    if (Sink != nullptr) Sink->push_back(what);
    All.push_back(what);
    ++Problems;
  }

  void Print(int indent, const std::string& line) {
    if (!Json) std::printf("%*s%s\n", indent, "", line.c_str());
  }

  os::PathKind Found(const std::string& name) { return os::path_kind(os::resolve_name(name)); }

  bool IsUncontained(const std::string& path) {
    os::FileId id;
    if (!os::file_id(path, id)) return false;
    for (const os::FileId& u : Uncontained)
      if (u.dev == id.dev && u.ino == id.ino) return true;
    return false;
  }

  // An uncontained item is said; a contained one that calls sudo, su, pkexec or passwd cannot
  // work and is a problem.
  void CheckPrivileges(int indent, toml::table& item, const std::string& path, const std::string& shown,
                       bool script) {
    if (IsUncontained(path)) {
      item.insert("uncontained", true);
      Print(indent, "uncontained: " + shown + " runs without containment");
      return;
    }
    const std::string call = script ? PrivilegedCall(path) : (PrivilegedName(path) ? path : "");
    if (!call.empty())
      Problem(indent, (script ? "batch file " + shown + " calls " + Shown(call) : "program " + shown) +
                          ", which fails in a contained item: name it with menuexec --uncontained");
  }

  void CheckProgram(int indent, toml::table& item, const std::string& stored) {
    const std::string p = TRIM(stored);
    if (stored.find(".BAT") != std::string::npos) {
      std::string script = p.substr(0, p.find(' '));
      if (script.empty() || Found(script) != os::PathKind::Regular)
        Problem(indent, "batch file " + Shown(script) + " is missing");
      else
        CheckPrivileges(indent, item, os::resolve_name(script), Shown(script), true);
      return;
    }
    const std::string path = os::resolve_name(p);
    const os::PathKind kind = os::path_kind(path);
    if (p.empty() || kind == os::PathKind::None || kind == os::PathKind::Directory)
      Problem(indent, "program " + Shown(p) + " does not exist");
    else if (!os::may_execute(path))
      Problem(indent, "program " + Shown(p) + " is not executable");
    else
      CheckPrivileges(indent, item, path, Shown(p), false);
  }

  // Walks the menu name, reached at level reach, shown at this depth (1 = the first menu).
  toml::table Menu(const std::string& name, int depth, int reach, int indent) {
    toml::table node{{"file", Shown(name)}, {"problems", toml::array{}}, {"items", toml::array{}}};
    toml::array* problems = node["problems"].as_array();
    toml::array* items = node["items"].as_array();
    Sink = problems;
    std::vector<MenuRecord> records;
    const bool found = Found(name) != os::PathKind::None;
    if (!found || ReadMenuFile(name, records) != 0) {
      Problem(indent, "menu " + Shown(name) + (found ? " cannot be read" : " does not exist"));
      return node;
    }
    const std::string title = records.empty() ? "" : TRIM(records.front().MenuTitle);
    node.insert("title", Shown(title));
    Print(indent, Shown(name) + ": " + Shown(title));
    os::FileId id;
    os::file_id(os::resolve_name(name), id);
    Path.push_back({id, name});
    for (size_t i = 0; i < records.size(); ++i) {
      Sink = problems;
      const MenuRecord& r = records[i];
      if (Level && r.SecurityLevel > *Level) continue;
      const int at = r.SecurityLevel > reach ? r.SecurityLevel : reach;
      // menuexec shows the first 13 items a user may see; the count only grows with the level,
      // so an item it leaves out at the lowest level that may see it, it leaves out at all.
      const int viewer = Level ? *Level : at;
      int before = 0;
      for (size_t j = 0; j < i; ++j) before += records[j].SecurityLevel <= viewer;
      if (before >= kShownItems) {
        Problem(indent + 2, "item " + std::to_string(i + 1) + " (" + Shown(TRIM(r.Description)) +
                                ") is never shown: menuexec shows the first " + std::to_string(kShownItems) +
                                " items a user may see");
        continue;
      }
      const std::string p = TRIM(r.ProgramName);
      const int shownLevel = Level ? int(r.SecurityLevel) : at;
      char head[16];
      std::snprintf(head, sizeof head, "[%3d] ", shownLevel);
      Print(indent + 2, head + Shown(TRIM(r.Description)) + " -> " + Shown(p));
      items->push_back(toml::table{{"item", static_cast<int64_t>(i + 1)},
                                   {"description", Shown(TRIM(r.Description))},
                                   {"level", shownLevel},
                                   {"program", Shown(p)},
                                   {"problems", toml::array{}}});
      toml::table& item = *items->back().as_table();
      Sink = item["problems"].as_array();
      const int in = indent + 8;
      if (p == "END") continue;
      if (p.find(".MDF") != std::string::npos) {
        os::FileId sub;
        if (depth >= kMaxDepth) {
          Problem(in, "nesting deeper than " + std::to_string(kMaxDepth) + " menus: menuexec refuses " +
                          Shown(p));
        } else if (os::file_id(os::resolve_name(p), sub) && Cycle(sub)) {
          Problem(in, "cycle: " + Shown(p) + " is already open on the way here");
        } else {
          item.insert("menu", Menu(p, depth + 1, at, in));
        }
        continue;
      }
      if (p == "RETURN") {
        if (depth == 1) Problem(in, "RETURN in the first menu");
        continue;
      }
      CheckProgram(in, item, r.ProgramName);
    }
    Path.pop_back();
    return node;
  }

  bool Cycle(const os::FileId& id) {
    for (const Place& p : Path)
      if (p.Id.dev == id.dev && p.Id.ino == id.ino) return true;
    return false;
  }
};

}  // namespace

int MenuCheck(const std::string& menuFile, std::optional<int> level, bool json,
              const std::vector<std::string>& uncontained) {
  Walk w;
  w.Level = level;
  for (const std::string& u : uncontained) {
    os::FileId id;
    if (os::file_id(u, id)) w.Uncontained.push_back(id);
  }
  w.Json = json;
  if (json) {
    toml::table doc{{"menu", w.Menu(menuFile, 1, 0, 0)}};
    if (level) doc.insert("level", *level);
    doc.insert("problems", std::move(w.All));
    std::cout << toml::json_formatter{doc} << "\n";
    std::cout.flush();
    if (!std::cout) return kRunTime;
    return w.Problems == 0 ? kOk : kFailed;
  }
  if (level)
    std::printf("What a user of level %d reaches:\n", *level);
  else
    std::printf("Every item, with the lowest level that reaches it:\n");
  w.Menu(menuFile, 1, 0, 0);
  if (w.Problems == 0) {
    std::printf("No problems found.\n");
    return kOk;
  }
  std::printf("%d problem%s found.\n", w.Problems, w.Problems == 1 ? "" : "s");
  return kFailed;
}

}  // namespace menuctl
