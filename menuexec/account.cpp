// The log-in bound to the account (--account-login): the id is the name of the account that
// runs the executor, from the system's user database (getpwuid, so local accounts and directory
// services through NSS alike), and with --level-groups the level is read from the account's
// groups (getgrouplist) so that it can live in the organisation's directory. The look-ups run
// in a child process (os::ask_child).
//
// The id is the account's name upper-cased, and only where that loses nothing: an id holds 8
// characters of 33..126 (what an id field takes, blanks aside) and no lower-case letter, so a
// name of more than 8 characters, or with a capital (RT3Case and rt3case would be one id), a
// blank or a byte outside ASCII would share a record with another account. Such an account is
// refused; with --level-groups its groups give the level and its passwd entry the name, and
// no record is read.
#include <cstdlib>
#include <vector>

#include "os/os.h"
#include "os/account.h"
#include "menuexec/exitproc.h"
#include "menuexec/login.h"
#include "menuexec/menuexec.h"
#include "menuexec/session.h"
#include "menuexec/settings.h"
#include "toolkit/audit.h"
#include "toolkit/idlocks.h"
#include "toolkit/screen.h"

namespace {

constexpr int kShownNameLen = 30;  // as the maintenance form stores names

[[noreturn]] void refuse(const std::string& account, const char* reason,
                         const char* shown = kInvalidId) {
  ++LogInForm.Refused;
  audit::log(audit::Facility::Auth, "login_refused",
             {{"account", account}, {"refused", std::to_string(LogInForm.Refused)},
              {"how", Settings.LevelGroups.empty() ? "account" : "groups"}, {"reason", reason}},
             true);
  SessionEndHow = "refused";
  END_WITH_LINE(shown, 1);
}

// The full name of a passwd comment field: up to the first comma.
std::string full_name(const std::string& gecos) {
  return gecos.substr(0, gecos.find(',')).substr(0, kShownNameLen);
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

bool NAME_IS_ID(const std::string& account) {
  if (account.empty() || account.size() > static_cast<size_t>(kUserKeyLength)) return false;
  for (unsigned char c : account)
    if (c <= ' ' || c >= 127 || (c >= 'A' && c <= 'Z')) return false;
  return true;
}

int GROUP_LEVEL(const std::string& account, unsigned gid, const std::string& prefix) {
  int best = -1;
  for (unsigned g : os::groups_of(account, gid)) {
    const int level = level_of(os::group_name(g), prefix);
    if (level > best) best = level;
  }
  return best;
}

// What the user database says of the account: asked in a child (os::ask_child), so that the
// session keeps none of the database's code. The answer is "1", the name, the full name and
// the level from the groups (-1 without --level-groups), each ended by a NUL; "" when the
// account has no entry.
std::string account_facts() {
  const os::Account a = os::account_of(os::own_uid());
  if (!a.found) return std::string();
  const int level =
      Settings.LevelGroups.empty() ? -1 : GROUP_LEVEL(a.name, a.gid, Settings.LevelGroups);
  std::string out = "1";
  for (const std::string& f : {a.name, full_name(a.gecos), std::to_string(level)}) {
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
    refuse(std::to_string(os::own_uid()), "no_account");
  const std::string& account = f[1];
  const bool is_id = NAME_IS_ID(account);
  const std::string id = is_id ? UserKey(account) : std::string(kUserKeyLength, ' ');
  if (const char* locked = is_id ? LockRefusal(id) : nullptr) refuse(account, locked);

  if (Settings.LevelGroups.empty()) {
    if (!is_id) refuse(account, "name_not_id", kNameNotId);
    if (!OPEN_USER_DICT()) END_WITH_LINE("USER DICTIONARY NOT FOUND!!!");
    if (!FIND_USER(id)) refuse(account, "no_record");
  } else {
    const int level = std::atoi(f[3].c_str());
    if (level < 0) refuse(account, "no_group");
    // The groups alone give the level; a record in the dictionary, if there is one, gives only
    // the name shown.
    std::string name = f[2];
    if (is_id && OPEN_USER_DICT() && FIND_USER(id)) name = menuexec::Exec.CurrentUser.UserName;
    menuexec::Exec.CurrentUser = UserRecord();
    menuexec::Exec.CurrentUser.UserId = id;
    menuexec::Exec.CurrentUser.SecurityLevel = static_cast<uint8_t>(level);
    menuexec::Exec.CurrentUser.UserName = name;
  }
  // An account without an id is named by its account alone.
  if (is_id) NOTE_ACCEPTED(id);
  std::vector<audit::Field> fields = {{"account", account}};
  if (is_id) fields.push_back({"id", TRIM(id)});
  fields.push_back({"level", std::to_string(menuexec::Exec.CurrentUser.SecurityLevel)});
  fields.push_back({"how", Settings.LevelGroups.empty() ? "account" : "groups"});
  audit::log(audit::Facility::Auth, "login_accepted", fields);
}
