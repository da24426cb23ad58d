// The trust rule of containment: which program starts in an item's tree are allowed and which
// processes stay trusted, as a pure function of what the supervisor found (os/contain.h gathers
// the facts and carries out the verdict). menuexec registers it through trust::rule().
//
//   - the item's own program is trusted; a trusted process may start any file the session cannot
//     write. It stays trusted only when what it starts runs code the administrator chose: a "#!"
//     script the session cannot write, a shell or interpreter given code on its command line
//     (-c, -e) or a script file the session cannot write, a command runner (env, nice), or a
//     program named with --trust. A bare interpreter (reading its terminal), a debugger, a
//     multiplexer and every other program leave it untrusted for good;
//   - an untrusted process may start only a file that is no shell, interpreter, runner, debugger,
//     multiplexer or loader, that the session cannot write nor reach through a directory it can
//     write, whose "#!" line (if any) names a shell or an ordinary program, and only with an
//     environment that carries no variable making a shell, an interpreter or the loader read
//     code (unsafe_variable).
#pragma once

#include <string>
#include <vector>

#include "os/contain.h"

namespace trust {

os::ProgramKind kind_of(const std::string& file_name);
os::Verdict decide(const os::StartFacts& start);
// The first name of names that makes a shell, an interpreter or the loader read code (LD_PRELOAD,
// BASH_ENV, PYTHONPATH ...), or "" when there is none.
std::string unsafe_variable(const std::vector<std::string>& names);
bool unsafe_name(const std::string& name);
// kind_of and decide, for os::Containment::rule.
os::TrustRule rule();

}  // namespace trust
