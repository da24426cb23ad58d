// menuctl users export: the user dictionary (USERDTY.DAT / USERDTY.IDX in DIR) as CSV or JSON,
// in key order.
#include <cstdio>
#include <sstream>
#include <toml++/toml.h>

#include "os/os.h"
#include "keyed/keyed.h"
#include "menuctl/menuctl.h"
#include "toolkit/screen.h"
#include "userdict/userdict.h"

namespace menuctl {

std::string ShownId(const std::string& key) { return BytesToUtf8(RTRIM(key)); }
std::string ShownName(const std::string& name) { return BytesToUtf8(RTRIM(name)); }

std::string UserJson(const std::string& key, const UserRecord& u, const Locks& locks) {
  toml::table t{{"id", ShownId(key)}, {"name", ShownName(u.UserName)}, {"level", static_cast<int>(u.SecurityLevel)}};
  const IdLock* l = locks.InForce(key);
  t.insert("locked", l != nullptr);
  if (l != nullptr && l->Until != 0) t.insert("until", ShownTime(l->Until));
  if (l != nullptr) t.insert("reason", l->Reason);
  std::ostringstream s;
  s << toml::json_formatter{t};
  return s.str();
}

int UsersExport(const std::string& dir, const OutputOptions& out) {
  // Read under the lock too: a change that usermaint is making is then never half seen.
  Dictionary d;
  int rc = OpenDictionary(dir, d, DictUse::kRead);
  if (rc != kOk) return rc;
  Locks locks;
  if (out.Json && (rc = ReadLocks(locks)) != kOk) return rc;
  const std::string delim(1, out.Delimiter);
  std::string text = out.Json ? "{\n    \"users\" : [" : "id" + delim + "name" + delim + "level\r\n";
  int32_t ref = 0;
  std::string key;
  uint8_t buf[kUserRecordSize];
  UserRecord u;
  bool first = true;
  uint32_t n = 0;
  for (NextKey(d.Index, ref, key); AccessOK; NextKey(d.Index, ref, key)) {
    // A large dictionary is walked holding no more of its files than the last few thousand users.
    if (++n % 4096 == 0) {
      os::rec_release_pages(d.Users.File);
      os::rec_release_pages(d.Index.Pages.File);
    }
    GetRec(d.Users, ref, buf);
    UnpackUserRecord(buf, u);
    if (out.Json) {
      text += first ? "\n" : ",\n";
      text += UserJson(key, u, locks);
    } else {
      text += CsvField(CsvFormulaSafe(ShownId(key)), out.Delimiter);
      text += delim;
      text += CsvField(CsvFormulaSafe(ShownName(u.UserName)), out.Delimiter);
      text += delim;
      text += std::to_string(u.SecurityLevel);
      text += "\r\n";
    }
    first = false;
    if (text.size() >= 65536) {
      std::fwrite(text.data(), 1, text.size(), stdout);
      text.clear();
    }
  }
  if (out.Json) text += first ? "]\n}\n" : "\n    ]\n}\n";
  CloseDictionary(d);
  std::fwrite(text.data(), 1, text.size(), stdout);
  return std::fflush(stdout) == 0 ? kOk : kRunTime;
}

}  // namespace menuctl
