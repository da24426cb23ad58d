// The audit trail of menuctl's changes: one syslog line (facility authpriv) per user added,
// changed or deleted and per menu saved, naming the account that ran menuctl. Written once the
// change is durable. User names are not logged, only ids and levels.
#include <pwd.h>
#include <syslog.h>
#include <unistd.h>

#include "menuctl/menuctl.h"

namespace menuctl {

namespace {

const std::string& Account() {
  static const std::string name = [] {
    const passwd* pw = getpwuid(getuid());
    return pw != nullptr ? std::string(pw->pw_name) : "uid " + std::to_string(getuid());
  }();
  return name;
}

// Only printable ASCII reaches the log.
std::string Clean(const std::string& s) {
  std::string out;
  for (unsigned char c : s) out += (c >= 32 && c < 127) ? static_cast<char>(c) : '?';
  return out;
}

void Log(const std::string& line) {
  static bool opened = false;
  if (!opened) openlog("menuctl", LOG_PID, LOG_AUTHPRIV), opened = true;
  syslog(LOG_NOTICE, "%s", Clean(line).c_str());
}

}  // namespace

void AuditUser(const char* action, const std::string& userKey, int level) {
  std::string id = userKey;
  while (!id.empty() && id.back() == ' ') id.pop_back();
  Log("user " + id + " " + action + (level >= 0 ? " (level " + std::to_string(level) + ")" : "") + " by " + Account());
}

void AuditMenuSave(const std::string& menuFile, size_t items) {
  Log("menu " + menuFile + " saved with " + std::to_string(items) + " items by " + Account());
}

}  // namespace menuctl
