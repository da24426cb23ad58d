// What the users commands that change users (import, add, set, delete) tell: each change as one
// line of text when it is found, or with --json one document at the end, which a provisioning
// script reads instead of the lines:
//   {"dry_run": B, "added": [{id, name, level}], "changed": [{id, name, level, old_name,
//    old_level}], "deleted": [{id}], "refused": [{line or id, reason}], "unchanged": N}
// Refusals are told on stderr in both forms. With --json an import keeps its list of changes
// in memory (one line of some 50 bytes a change; measured, 10 MB more at 100,000 changes)
// until the document is written.
#include <cstdio>
#include <sstream>
#include <toml++/toml.h>

#include "menuctl/menuctl.h"

namespace menuctl {

namespace {

// One item of an array, on one line: a large import keeps every item until the end.
void Item(std::string& list, const toml::table& t) {
  std::ostringstream s;
  s << toml::json_formatter{t, toml::json_formatter::default_flags & ~toml::format_flags::indentation};
  if (!list.empty()) list += ",\n";
  for (char c : s.str())
    if (c != '\n') list += c;
}

}  // namespace

void ReportAdd(ChangeReport& r, const std::string& key, const std::string& name, int level) {
  if (r.Json) {
    Item(r.Added, toml::table{{"id", ShownId(key)}, {"name", ShownName(name)}, {"level", level}});
    return;
  }
  std::printf("%s %s, %s, level %d\n", r.DryRun ? "would add" : "added", ShownId(key).c_str(),
              ShownName(name).c_str(), level);
}

void ReportChange(ChangeReport& r, const std::string& key, const UserRecord& old, const std::string& name,
                  int level) {
  if (r.Json) {
    Item(r.Changed, toml::table{{"id", ShownId(key)}, {"name", ShownName(name)}, {"level", level},
                                {"old_name", ShownName(old.UserName)}, {"old_level", static_cast<int>(old.SecurityLevel)}});
    return;
  }
  std::string what;
  if (old.UserName != name) what += ", name " + ShownName(old.UserName) + " -> " + ShownName(name);
  if (old.SecurityLevel != level) what += ", level " + std::to_string(old.SecurityLevel) + " -> " + std::to_string(level);
  std::printf("%s %s%s\n", r.DryRun ? "would change" : "changed", ShownId(key).c_str(), what.c_str());
}

void ReportDelete(ChangeReport& r, const std::string& key) {
  if (r.Json)
    Item(r.Deleted, toml::table{{"id", ShownId(key)}});
  else
    std::printf("%s %s\n", r.DryRun ? "would delete" : "deleted", ShownId(key).c_str());
}

void ReportRefusal(ChangeReport& r, int line, const std::string& id, const std::string& reason) {
  std::fprintf(stderr, "menuctl: %s\n", reason.c_str());
  if (!r.Json) return;
  toml::table t{{"reason", reason}};
  if (line > 0) t.insert("line", line);
  if (!id.empty()) t.insert("id", ShownId(id));
  Item(r.Refused, t);
}

int ReportEnd(ChangeReport& r, const std::string& summary, int rc) {
  if (!r.Json) {
    if (!summary.empty()) std::printf("%s\n", summary.c_str());
  } else {
    // Each list straight from where it is kept: a copy would hold a large import's twice.
    auto list = [](const char* name, const std::string& items) {
      std::printf(",\n\"%s\": [%s", name, items.empty() ? "" : "\n");
      std::fwrite(items.data(), 1, items.size(), stdout);
      std::printf("%s]", items.empty() ? "" : "\n");
    };
    std::printf("{\n\"dry_run\": %s", r.DryRun ? "true" : "false");
    list("added", r.Added);
    list("changed", r.Changed);
    list("deleted", r.Deleted);
    list("refused", r.Refused);
    std::printf(",\n\"unchanged\": %d\n}\n", r.Unchanged);
  }
  return std::fflush(stdout) == 0 || rc != kOk ? rc : kRunTime;
}

}  // namespace menuctl
