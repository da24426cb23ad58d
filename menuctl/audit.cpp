// The audit trail of menuctl's changes: one syslog line per user added, changed or deleted, one
// per import with its counts, and one per menu saved, naming the account that ran menuctl, in the same events and fields as
// usermaint and menumaint write. Written once the change is durable; a user's name is logged
// only where it changed (user_changed old_name and name).
#include "menuctl/menuctl.h"
#include "toolkit/audit.h"

namespace menuctl {

namespace {

std::string Trimmed(std::string id) {
  while (!id.empty() && id.back() == ' ') id.pop_back();
  return id;
}

}  // namespace

void AuditUser(const UserChange& c) {
  AuditUser(c.What, c.Record.UserId, c.Record.SecurityLevel, c.OldLevel, c.OldName, c.Record.UserName);
}

void AuditUser(UserChange::Kind what, const std::string& userId, int level, int oldLevel, const std::string& oldName,
               const std::string& name) {
  const std::string id = Trimmed(userId);
  switch (what) {
    case UserChange::kAdd:
      audit::log(audit::Facility::User, "user_added", {{"by", audit::account()}, {"id", id}, {"level", std::to_string(level)}});
      break;
    case UserChange::kChange:
      audit::log(audit::Facility::User, "user_changed", audit::user_changed_fields(id, oldLevel, level, oldName, name));
      break;
    case UserChange::kDelete:
      audit::log(audit::Facility::User, "user_deleted", {{"by", audit::account()}, {"id", id}});
      break;
  }
}

void AuditImport(int added, int changed, int deleted, int unchanged) {
  audit::log(audit::Facility::User, "users_imported",
             {{"by", audit::account()}, {"added", std::to_string(added)},
              {"changed", std::to_string(changed)}, {"deleted", std::to_string(deleted)},
              {"unchanged", std::to_string(unchanged)}});
}

void AuditMenuSave(const std::string& menuFile, size_t items) {
  audit::log(audit::Facility::User, "menu_saved",
             {{"by", audit::account()}, {"file", menuFile}, {"items", std::to_string(items)}});
}

}  // namespace menuctl
