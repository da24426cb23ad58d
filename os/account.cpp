// User and group look-ups with buffers grown on ERANGE.
#include "os/account.h"

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "os/internal.h"

namespace os {

namespace {

// A buffer grows up to this size; an entry larger than it is taken as unreadable.
constexpr size_t kMaxEntryBytes = 64u << 20;

// Calls ask(buf, size) with a buffer grown until the entry fits: ask returns 0 or an errno
// value as the *_r functions do. The failure seam (Op::Lookup) answers ERANGE once, as a
// real entry that does not fit would.
template <class Ask>
int with_growing_buffer(std::vector<char>& buf, Ask ask) {
  for (;;) {
    const int r = internal::seam_fails(Op::Lookup) ? ERANGE : ask(buf.data(), buf.size());
    if (r != ERANGE) return r;
    if (buf.size() >= kMaxEntryBytes) return r;
    buf.resize(buf.size() * 2);
  }
}

}  // namespace

unsigned own_uid() { return static_cast<unsigned>(::getuid()); }

namespace {

Account described(const struct passwd* res) {
  Account a;
  if (!res || !res->pw_name) return a;
  a.found = true;
  a.name = res->pw_name;
  a.gecos = res->pw_gecos ? res->pw_gecos : "";
  a.uid = static_cast<unsigned>(res->pw_uid);
  a.gid = static_cast<unsigned>(res->pw_gid);
  a.home = res->pw_dir ? res->pw_dir : "";
  return a;
}

}  // namespace

Account account_of(unsigned uid) {
  struct passwd pw, *res = nullptr;
  std::vector<char> buf(1024);
  const int r = with_growing_buffer(buf, [&](char* b, size_t n) {
    return ::getpwuid_r(static_cast<uid_t>(uid), &pw, b, n, &res);
  });
  return r == 0 ? described(res) : Account();
}

Account account_named(const std::string& name) {
  struct passwd pw, *res = nullptr;
  std::vector<char> buf(1024);
  const int r = with_growing_buffer(buf, [&](char* b, size_t n) { return ::getpwnam_r(name.c_str(), &pw, b, n, &res); });
  return r == 0 ? described(res) : Account();
}

std::vector<unsigned> groups_of(const std::string& name, unsigned gid) {
  constexpr size_t kMaxGroups = 1u << 20;
  std::vector<gid_t> groups(64);
  for (;;) {
    // When the groups do not fit, getgrouplist says in n how many there are.
    int n = static_cast<int>(groups.size());
    if (!internal::seam_fails(Op::Lookup) &&
        ::getgrouplist(name.c_str(), static_cast<gid_t>(gid), groups.data(), &n) >= 0) {
      groups.resize(static_cast<size_t>(n));
      break;
    }
    if (groups.size() >= kMaxGroups) return {};
    groups.resize(std::max(static_cast<size_t>(n), groups.size() * 2));
  }
  return std::vector<unsigned>(groups.begin(), groups.end());
}

std::string group_name(unsigned gid) {
  struct group gr, *res = nullptr;
  std::vector<char> buf(1024);
  const int r = with_growing_buffer(buf, [&](char* b, size_t n) {
    return ::getgrgid_r(static_cast<gid_t>(gid), &gr, b, n, &res);
  });
  if (r != 0 || !res || !res->gr_name) return std::string();
  return res->gr_name;
}

bool group_exists(const std::string& name, unsigned& gid) {
  struct group gr, *res = nullptr;
  std::vector<char> buf(1024);
  const int r = with_growing_buffer(buf, [&](char* b, size_t n) { return ::getgrnam_r(name.c_str(), &gr, b, n, &res); });
  if (r != 0 || !res) return false;
  gid = static_cast<unsigned>(res->gr_gid);
  return true;
}

bool group_exists(const std::string& name) {
  unsigned gid = 0;
  return group_exists(name, gid);
}

}  // namespace os
