// Small files read whole (a configuration), and whether only root can change a file: the two
// things a program run as root or for every account must know before it takes a file's word.
#pragma once

#include <string>

namespace os {

// Reads the regular file at path whole into text when it holds at most max bytes. Empty, else
// the reason: the system's ("No such file or directory"), "is not a regular file" (a pipe, a
// device: never waited on) or "is larger than N bytes". The failure seam's Op::Open and
// Op::Read fail it.
std::string read_whole_file(const std::string& path, size_t max, std::string& text);

// Empty when root alone can change what path means and holds: the file, every directory above
// it and every link on the way (and the same of where the links lead) owned by root and
// writable by nobody else, as sudo and sshd want of their files. Else the reason, naming the
// part at fault ("/etc is writable by others than root").
std::string root_only(const std::string& path);

}  // namespace os
