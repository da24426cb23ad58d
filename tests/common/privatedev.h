// Every test program runs in a /dev of its own, so that nothing a test runs writes to the
// machine's log: at start-up (before main) the program enters a private mount namespace with a
// tmpfs over /dev that holds the original entries but no log socket, and an empty tmpfs over the
// sessions directory /run/menushell of an installed package. The programs the tests run inherit
// it; their audit lines go nowhere unless a test binds a receiver of its own there.
#pragma once

#include <string>

namespace testkit {

// Whether the private /dev is in place; why not when it is not.
bool PrivateDev();
std::string PrivateDevWhy();
// A datagram socket bound at path in the private /dev (anything there before is replaced),
// readable and writable by every account; -1 without a private /dev.
int BindLogSocket(const std::string& path = "/dev/log");

}  // namespace testkit
