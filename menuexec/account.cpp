// The log-in bound to the account (--account-login): the id is the name of the account that
// runs the executor, from the system's user database (getpwuid, so local accounts and directory
// services through NSS alike), and with --level-groups the level is read from the account's
// groups (getgrouplist) so that it can live in the organisation's directory. The look-ups run
// in a child process (os::ask_child).
#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "os/os.h"
#include "menuexec/exitproc.h"
#include "menuexec/login.h"
#include "menuexec/menuexec.h"
#include "menuexec/session.h"
#include "menuexec/settings.h"
#include "toolkit/audit.h"
#include "toolkit/screen.h"

namespace {

constexpr int kShownNameLen = 30;  // as the maintenance form stores names

[[noreturn]] void refuse(const std::string& account, const char* reason) {
  ++LogInCount.Refused;
  audit::log(audit::Facility::Auth, "login_refused",
             {{"account", account}, {"refused", std::to_string(LogInCount.Refused)},
              {"how", Settings.LevelGroups.empty() ? "account" : "groups"}, {"reason", reason}},
             true);
  SessionEndHow = "refused";
  END_WITH_LINE(kInvalidId, 1);
}

// The full name of a passwd entry: its comment field up to the first comma.
std::string full_name(const struct passwd& pw) {
  std::string g = pw.pw_gecos ? pw.pw_gecos : "";
  return g.substr(0, g.find(',')).substr(0, kShownNameLen);
}

// N of a group name prefix + N, or -1: one to three digits, 0..255.
int level_of(const std::string& name, const std::string& prefix) {
  if (name.size() <= prefix.size() || name.size() > prefix.size() + 3 ||
      name.compare(0, prefix.size(), prefix) != 0)
    return -1;
  int n = 0;
  for (size_t i = prefix.size(); i < name.size(); ++i) {
    if (name[i] < '0' || name[i] > '9') return -1;
    n = n * 10 + (name[i] - '0');
  }
  return n <= 255 ? n : -1;
}

}  // namespace

int GROUP_LEVEL(const std::string& account, unsigned gid, const std::string& prefix) {
  std::vector<gid_t> groups(64);
  int n = static_cast<int>(groups.size());
  while (::getgrouplist(account.c_str(), static_cast<gid_t>(gid), groups.data(), &n) < 0) {
    if (n <= static_cast<int>(groups.size())) n = static_cast<int>(groups.size()) * 2;
    groups.resize(static_cast<size_t>(n));
  }
  int best = -1;
  std::vector<char> buf(16384);
  for (int i = 0; i < n; ++i) {
    struct group gr, *res = nullptr;
    if (::getgrgid_r(groups[static_cast<size_t>(i)], &gr, buf.data(), buf.size(), &res) != 0 ||
        !res || !res->gr_name)
      continue;
    const int level = level_of(res->gr_name, prefix);
    if (level > best) best = level;
  }
  return best;
}

// What the user database says of the account: asked in a child (os::ask_child), so that the
// session keeps none of the database's code. The answer is "1", the name, the full name and
// the level from the groups (-1 without --level-groups), each ended by a NUL; "" when the
// account has no entry.
std::string account_facts() {
  struct passwd pw, *res = nullptr;
  std::vector<char> buf(16384);
  if (::getpwuid_r(::getuid(), &pw, buf.data(), buf.size(), &res) != 0 || !res || !res->pw_name)
    return std::string();
  const std::string account = pw.pw_name;
  const int level =
      Settings.LevelGroups.empty() ? -1 : GROUP_LEVEL(account, pw.pw_gid, Settings.LevelGroups);
  std::string out = "1";
  for (const std::string& f : {account, full_name(pw), std::to_string(level)}) {
    out += '\0';
    out += f;
  }
  out += '\0';
  return out;
}

void ACCOUNT_LOG_IN() {
  os::ChildAnswer asked = os::ask_child(&account_facts);
  const std::string facts = os::take_answer(asked);
  std::vector<std::string> f;
  for (size_t at = 0; at < facts.size();) {
    const size_t end = facts.find('\0', at);
    if (end == std::string::npos) break;
    f.push_back(facts.substr(at, end - at));
    at = end + 1;
  }
  if (f.size() != 4 || f[0] != "1" || f[1].empty())
    refuse(std::to_string(::getuid()), "no_account");
  const std::string& account = f[1];
  const std::string id = UserKey(account);

  if (Settings.LevelGroups.empty()) {
    if (!OPEN_USER_DICT()) END_WITH_LINE("USER DICTIONARY NOT FOUND!!!");
    if (!FIND_USER(id)) refuse(account, "no_record");
  } else {
    const int level = std::atoi(f[3].c_str());
    if (level < 0) refuse(account, "no_group");
    // The groups alone give the level; a record in the dictionary, if there is one, gives only
    // the name shown.
    std::string name = f[2];
    if (OPEN_USER_DICT() && FIND_USER(id)) name = menuexec::Exec.CurrentUser.UserName;
    menuexec::Exec.CurrentUser = UserRecord();
    menuexec::Exec.CurrentUser.UserId = id;
    menuexec::Exec.CurrentUser.SecurityLevel = static_cast<uint8_t>(level);
    menuexec::Exec.CurrentUser.UserName = name;
  }
  audit::log(audit::Facility::Auth, "login_accepted",
             {{"account", account}, {"id", TRIM(id)},
              {"level", std::to_string(menuexec::Exec.CurrentUser.SecurityLevel)},
              {"how", Settings.LevelGroups.empty() ? "account" : "groups"}});
}
