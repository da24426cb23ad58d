// The relay and the recording around a started program (record.h).
#include "menuexec/record.h"

#include <cstdio>
#include <cstdlib>

#include "menuexec/session.h"
#include "menuexec/settings.h"
#include "os/os.h"
#include "os/process.h"
#include "os/relay.h"
#include "toolkit/asciicast.h"
#include "toolkit/audit.h"

namespace {

int recorder_sock = -1;
long recorder_pid = 0;

std::string random_hex() {
  unsigned char b[6];
  if (!os::random_bytes(b, sizeof b)) return std::string();
  std::string s;
  char two[3];
  for (unsigned char c : b) {
    std::snprintf(two, sizeof two, "%02x", c);
    s += two;
  }
  return s;
}

// --record-dir runs the recorder built beside this program, as this account; --record the
// installed one (PREFIX/libexec/menushell beside PREFIX/bin), which is set-user-id and knows its
// own folder.
std::string recorder_path() {
  const std::string self = os::own_program_path();
  const std::string bin = self.substr(0, self.rfind('/') + 1);
  if (!Settings.RecordDir.empty()) return bin + "menurecord";
  return bin + "../libexec/menushell/menurecord";
}

}  // namespace

int BEGIN_RELAY() {
  os::RelayPlan plan;
  plan.idle_ms = Settings.IdleMs;
  const bool recorded = Settings.Record || !Settings.RecordDir.empty();
  plan.on = recorded || plan.idle_ms > 0;
  if (recorded) {
    const std::string rand = random_hex();
    const std::string name =
        cast::recording_name(os::unix_seconds(), audit::account(), ACCEPTED_ID(), rand.empty() ? "0" : rand);
    NOTE_RECORDING(name);
    int cols = 80, rows = 25;
    os::tty_size(0, cols, rows);
    const char* term = std::getenv("TERM");
    std::vector<std::string> args = {"menurecord"};
    if (!Settings.RecordDir.empty()) {
      args.push_back("--dir");
      args.push_back(Settings.RecordDir);
    }
    args.insert(args.end(), {name, std::to_string(cols), std::to_string(rows), term ? term : "", ITEM_TITLE()});
    std::string why;
    if (rand.empty() || !os::start_recorder(recorder_path(), args, recorder_sock, recorder_pid, why)) {
      LOG_RECORDING_FAILED(rand.empty() ? "no_random" : why);
      recorder_sock = -1;
      return kRecordingError;
    }
    plan.recorder = recorder_sock;
  }
  os::set_relay_plan(plan);
  return 0;
}

int END_RELAY() {
  os::set_relay_plan(os::RelayPlan());
  if (recorder_sock < 0) return 0;
  std::string why = os::finish_recorder(recorder_sock, recorder_pid);
  recorder_sock = -1;
  if (os::relay_end() == os::RelayEnd::RecordingFailed) why = os::relay_failure();
  if (why.empty()) return 0;
  LOG_RECORDING_FAILED(why);
  return kRecordingError;
}
