// menuctl menu check: the tree of menus a user reaches from the first menu, as menuexec would
// show it, and the faults on the way.
//
// menuexec drops every record above the user's level when it loads a menu, so a user of level
// N reaches the items of level N or less, and the nested menus they name. Without a level every
// item is shown with the lowest level that reaches it (the highest level on its way). Names are
// taken as menuexec takes them: relative to the current directory, which is where menuexec runs.
#include <sys/stat.h>
#include <unistd.h>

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

struct Place {
  dev_t Dev;
  ino_t Ino;
  std::string Name;
};

// The walk prints the tree as text, or builds it as the JSON document (menuctl(8) names its
// fields): every problem goes to the node it was found at and to the flat list of all.
struct Walk {
  std::optional<int> Level;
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

  bool Found(const std::string& name, struct stat& st) {
    return stat(os::resolve_name(name).c_str(), &st) == 0;
  }

  void CheckProgram(int indent, const std::string& stored) {
    const std::string p = TRIM(stored);
    if (stored.find(".BAT") != std::string::npos) {
      std::string script = p.substr(0, p.find(' '));
      struct stat st;
      if (script.empty() || !Found(script, st) || !S_ISREG(st.st_mode))
        Problem(indent, "batch file " + Shown(script) + " is missing");
      return;
    }
    struct stat st;
    const std::string path = os::resolve_name(p);
    if (p.empty() || stat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode))
      Problem(indent, "program " + Shown(p) + " does not exist");
    else if (access(path.c_str(), X_OK) != 0)
      Problem(indent, "program " + Shown(p) + " is not executable");
  }

  // Walks the menu name, reached at level reach, shown at this depth (1 = the first menu).
  toml::table Menu(const std::string& name, int depth, int reach, int indent) {
    toml::table node{{"file", Shown(name)}, {"problems", toml::array{}}, {"items", toml::array{}}};
    toml::array* problems = node["problems"].as_array();
    toml::array* items = node["items"].as_array();
    Sink = problems;
    std::vector<MenuRecord> records;
    struct stat st;
    if (!Found(name, st) || ReadMenuFile(name, records) != 0) {
      Problem(indent, "menu " + Shown(name) + (Found(name, st) ? " cannot be read" : " does not exist"));
      return node;
    }
    const std::string title = records.empty() ? "" : TRIM(records.front().MenuTitle);
    node.insert("title", Shown(title));
    Print(indent, Shown(name) + ": " + Shown(title));
    Path.push_back({st.st_dev, st.st_ino, name});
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
        struct stat sub;
        if (depth >= kMaxDepth) {
          Problem(in, "nesting deeper than " + std::to_string(kMaxDepth) + " menus: menuexec refuses " +
                          Shown(p));
        } else if (Found(p, sub) && Cycle(sub)) {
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
      CheckProgram(in, r.ProgramName);
    }
    Path.pop_back();
    return node;
  }

  bool Cycle(const struct stat& st) {
    for (const Place& p : Path)
      if (p.Dev == st.st_dev && p.Ino == st.st_ino) return true;
    return false;
  }
};

}  // namespace

int MenuCheck(const std::string& menuFile, std::optional<int> level, bool json) {
  Walk w;
  w.Level = level;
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
