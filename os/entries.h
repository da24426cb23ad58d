// A directory held open and the entries in it, named relative to it with no link followed: the
// sessions' runtime directory, where every menu user makes an entry and only the administrators
// list it, and where a name must never lead out of the directory or through a planted link.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace os {

// What lstat(2) / stat(2) say of a file, as far as the programs look.
struct PathInfo {
  bool regular = false, directory = false;
  unsigned uid = 0, gid = 0;
  unsigned mode = 0;       // the permission bits with set-user-id, set-group-id and sticky
  unsigned long long ino = 0;
  int64_t atime_s = 0;     // the last read (a terminal's: its user's last key)
  int64_t ctime_ns = 0;    // the last change of the file or its entry
};
constexpr unsigned kSetGroupId = 02000;
constexpr unsigned kSticky = 01000;
// The file at path; follow: links followed (else a link is itself described). False when there
// is none.
bool path_info(const std::string& path, PathInfo& info, bool follow);

struct HeldDir {
  int fd = -1;    // -1 when not held
  PathInfo info;  // the directory itself, as it was when it was opened
};
// Opens the directory at path, which must not be a link. 0, else a DOS error number (2 no such
// directory, 3 a link or not a directory, 5 access denied) and, where why is given, the system's
// reason in it (the reason's text is looked up only then: a session that finds no directory
// does not load the message catalogue's code for it). Without listing the directory is held only
// to reach its entries by name, which needs search permission alone (a directory its users may
// write to but not list); list_entries then fails.
int hold_dir(const std::string& path, HeldDir& d, std::string* why = nullptr, bool listing = true);
void release_dir(HeldDir& d);
// The entry name in d, a link not followed; false when there is none.
bool entry_info(const HeldDir& d, const std::string& name, PathInfo& info);
// Makes the entry name, which must not exist yet (a link in its place included), holding text,
// with exactly the permission bits mode whatever the umask. 0; 80 when the name is taken; else a
// DOS error number with the reason in why, and no entry is left behind. The failure seam's
// Op::Create fails it with 5.
int make_entry(const HeldDir& d, const std::string& name, const std::string& text, unsigned mode,
               std::string& why);
// The first max bytes of the entry name in one read, a link not followed and a pipe not waited
// for; false when it cannot be read or is empty. The seam's Op::Read fails it.
bool read_entry(const HeldDir& d, const std::string& name, std::string& text, size_t max);
// Renames from over to within d, to replaced atomically; the seam's Op::Replace fails it with
// nothing renamed.
bool rename_entry(const HeldDir& d, const std::string& from, const std::string& to);
bool remove_entry(const HeldDir& d, const std::string& name);
// Every name in d but "." and "..", in the directory's order. False, with the reason in why,
// when d may not be listed (the seam's Op::Open fails it so).
bool list_entries(const HeldDir& d, std::vector<std::string>& names, std::string& why);

}  // namespace os
