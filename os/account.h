// The system's user and group database (NSS: local files and directory services alike), as the
// account-bound log-in and the audit log ask it. Entries of any size are read whole: a buffer
// that is too small (a directory group of thousands of members) is grown and the call made
// again, never taken for a missing entry. Ask these in a child (os::ask_child) in a program
// that runs for long: NSS may load modules that would stay.
#pragma once

#include <string>
#include <vector>

namespace os {

// The uid of this process (its real uid).
unsigned own_uid();

struct Account {
  bool found = false;  // false: no entry for the uid (or the database could not be read)
  std::string name;    // the login name
  std::string gecos;   // the comment field, whole
  unsigned uid = 0;
  unsigned gid = 0;    // the primary group
  std::string home;    // the home directory
};
Account account_of(unsigned uid);
Account account_named(const std::string& name);
// The groups of the account name, its primary group gid among them; empty when they cannot be
// read.
std::vector<unsigned> groups_of(const std::string& name, unsigned gid);
// The name of group gid; empty when there is no such group.
std::string group_name(unsigned gid);
// Whether there is a group of that name, and (with gid) its gid.
bool group_exists(const std::string& name);
bool group_exists(const std::string& name, unsigned& gid);

}  // namespace os
