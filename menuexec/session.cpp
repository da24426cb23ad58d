// The executor's session in the audit log.
#include "menuexec/session.h"

#include <chrono>
#include <cstdlib>

#include "console/console.h"
#include "os/contain.h"
#include "os/os.h"
#include "os/relay.h"
#include "keyed/keyed.h"
#include "menuexec/menuexec.h"
#include "menuexec/runstate.h"
#include "menuexec/settings.h"
#include "toolkit/audit.h"
#include "toolkit/screen.h"
#include "toolkit/trust.h"

namespace {

// The item being started, from NOTE_ITEM_START to LOG_ITEM_END: its text for the log in UTF-8,
// and the menu file's bytes for the session's entry.
struct Started {
  std::string menu, description, program, args;
  std::string recording;  // the recording's name; empty when not recorded
  std::string shown_description, shown_program;
  std::chrono::steady_clock::time_point at;
  int pid = 0;
};
Started item;
// The end of the item, noted when the program is over and written (published and logged) after
// the next frame is out, or before any later event of the session, whichever comes first.
struct Ended {
  bool pending = false;
  int dos_error = 0;
  int status = 0;  // the program's wait status
  long long ms = 0;
};
Ended ended;
bool end_logged = false;
std::chrono::steady_clock::time_point began;
std::string accepted;  // the id the log-in accepted, trimmed; empty before

// The account, then the id accepted at the log-in (none before one was accepted: what is in
// the id field then is only what someone typed), then the fields of the event.
std::vector<audit::Field> who(std::vector<audit::Field> fields) {
  std::vector<audit::Field> out = {{"account", audit::account()}};
  if (!accepted.empty()) out.push_back({"user", accepted});
  out.insert(out.end(), fields.begin(), fields.end());
  return out;
}

void on_started(int pid) {
  item.pid = pid;
  RUN_STATE_ITEM(item.shown_description, item.shown_program, pid);
  std::vector<audit::Field> f = {{"menu", item.menu},
                                 {"description", item.description}, {"program", item.program},
                                 {"args", item.args}, {"pid", std::to_string(pid)}};
  if (!item.recording.empty()) f.push_back({"recording", item.recording});
  audit::log(audit::Facility::User, "item_start", who(f));
}

}  // namespace

namespace {

// Asked in a child (os::ask_child), as the account is: ttyname(3) builds and follows the /proc
// path of the descriptor with parts of the C library that the session would otherwise keep
// mapped for this one look-up.
os::ChildAnswer ask_tty() {
  return os::ask_child([] {
    const std::string t = os::terminal_name(0);
    return t.empty() ? std::string("none") : t;
  });
}

}  // namespace

std::string SESSION_TTY() {
  os::ChildAnswer a = ask_tty();
  return os::take_answer(a);
}

namespace {

// The client's address and port: the first two words of SSH_CONNECTION ("client port server
// port"), which sshd's "Accepted ... from ADDRESS port PORT" line names too.
struct Client {
  std::string address, port;
};
Client ssh_client() {
  const char* c = std::getenv("SSH_CONNECTION");
  Client out;
  if (!c || !*c) return out;
  const std::string s(c);
  const size_t blank = s.find(' ');
  out.address = s.substr(0, blank);
  if (blank != std::string::npos) {
    const std::string port = s.substr(blank + 1, s.find(' ', blank + 1) - blank - 1);
    if (!port.empty() && port.size() <= 5 && port.find_first_not_of("0123456789") == std::string::npos) out.port = port;
  }
  return out;
}

}  // namespace

namespace {

bool start_unwritten = false;

// The session's start: its entry published and its line logged. Written after the first frame
// (the frame hook) or before any other line, whichever comes first: the first screen does not
// wait on the look-ups of the account and the terminal, which run in children.
void write_session_start() {
  if (!start_unwritten) return;
  start_unwritten = false;
  audit::before_next_line(nullptr);
  // The terminal's look-up runs beside the account's.
  os::ChildAnswer tty_asked = ask_tty();
  const std::string account = audit::account();
  const std::string tty = os::take_answer(tty_asked);
  const Client client = ssh_client();
  RUN_STATE_START(tty, client.address);
  std::vector<audit::Field> fields = {{"account", account}, {"tty", tty}};
  if (!client.address.empty()) fields.push_back({"remote", client.address});
  if (!client.port.empty()) fields.push_back({"port", client.port});
  audit::log(audit::Facility::Auth, "session_start", fields);
}

void on_frame() {
  write_session_start();
  LOG_ITEM_END();
}

}  // namespace

void LOG_SESSION_START() {
  end_logged = false;
  accepted.clear();
  SessionEndHow.clear();
  began = std::chrono::steady_clock::now();
  ended = Ended();
  os::set_started_hook(&on_started);
  // The repaint after a program goes out before the end's entry and log line are written: the
  // user gets the menu back without waiting on the run directory or the log.
  con::set_frame_hook(&on_frame);
  start_unwritten = true;
  audit::before_next_line(&write_session_start);
}

void NOTE_ACCEPTED(const std::string& id) { accepted = TRIM(id); }

void LOG_SESSION_END(int code) {
  write_session_start();
  LOG_ITEM_END();
  if (end_logged) return;
  end_logged = true;
  RUN_STATE_END();
  std::string how = SessionEndHow;
  if (how.empty()) {
    if (os::end_by_runtime_error())
      how = "runtime_error";
    else if (code > 128 && code < 160)
      how = "signal";
    else
      how = "exit";
  }
  const bool trouble = how == "runtime_error" || how == "fatal";
  if (how == "runtime_error")
    audit::log(audit::Facility::User, "fatal", who({{"runtime_error", std::to_string(code)}}), true);
  const long long seconds =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - began).count();
  std::vector<audit::Field> end =
      who({{"how", how}, {"code", std::to_string(code)}, {"duration_s", std::to_string(seconds)}});
  // The reason line that goes to standard error at such an end, so that the log tells why.
  if ((code == os::kExitNoFile || code == os::kExitKeyedFatal || code == os::kExitRuntime) &&
      !os::noted_file().empty()) {
    end.push_back({"file", os::noted_file()});
    end.push_back({"reason", os::noted_reason()});
  }
  audit::log(audit::Facility::Auth, "session_end", end, trouble);
}

void NOTE_ITEM_START(const std::string& program, const std::string& args) {
  LOG_ITEM_END();
  item = Started();
  // The menu's text in the log as the screen shows it; the entry keeps the bytes.
  item.shown_description = TRIM(menuexec::Exec.MenuTable[menuexec::Exec.CurrentItem].Description);
  item.shown_program = program;
  item.menu = audit::text(menuexec::Exec.ShownMenu);
  item.description = audit::text(item.shown_description);
  item.program = audit::text(program);
  item.args = audit::text(args);
  item.at = std::chrono::steady_clock::now();
}

void NOTE_ITEM_END(int dos_error) {
  ended.pending = true;
  ended.dos_error = dos_error;
  ended.status = os::last_program_status();
  ended.ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - item.at)
                 .count();
}

void LOG_ITEM_END() {
  if (!ended.pending) return;
  ended.pending = false;
  RUN_STATE_ITEM("", "", 0);
  if (ended.dos_error > 0) {
    audit::log(audit::Facility::User, "item_failed",
               who({{"menu", item.menu}, {"description", item.description},
                    {"program", item.program}, {"error", std::to_string(ended.dos_error)}}),
               true);
    return;
  }
  const int st = ended.status;
  const bool signaled = os::ended_by_signal(st);
  std::vector<audit::Field> f = {{"menu", item.menu}, {"program", item.program},
                                 {"pid", std::to_string(item.pid)},
                                 {signaled ? "signal" : "exit", std::to_string(os::end_number(st))},
                                 {"duration_ms", std::to_string(ended.ms)}};
  if (!item.recording.empty()) f.push_back({"recording", item.recording});
  audit::log(audit::Facility::User, "item_end", who(f));
}

namespace {

void on_refused(const std::string& program, const std::string& path, const std::string& reason) {
  // A set-user-id start is let go on, without its privileges: logged so that the administrator
  // learns which item needs to be uncontained.
  const bool setuid = reason == "setuid";
  std::vector<audit::Field> fields = {
      {"menu", item.menu}, {"item", item.description}, {"program", audit::text(program)}, {"path", path}};
  if (!setuid) fields.push_back({"reason", reason});
  audit::log(audit::Facility::User, setuid ? "exec_setuid" : "exec_refused", who(fields), true);
}

}  // namespace

void START_CONTAINMENT() {
  os::Containment c;
  c.on = Settings.Containment;
  c.trusted = Settings.Trusted;
  c.uncontained = Settings.Uncontained;
  c.refused = &on_refused;
  c.rule = trust::rule();
  os::set_containment(c);
}

bool CONTAINMENT_USABLE() {
  if (!os::containment_on() || os::containment_available()) return true;
  audit::log(audit::Facility::User, "containment_unavailable",
             who({{"menu", item.menu}, {"description", item.description}}), true);
  return false;
}

void IDLE_END() {
  LOG_ITEM_END();
  std::vector<audit::Field> f = {{"seconds", std::to_string(Settings.IdleMs / 1000)}};
  if (os::relay_end() == os::RelayEnd::Idle) f.push_back({"in", "item"});
  audit::log(audit::Facility::Auth, "idle_timeout", who(f));
  SessionEndHow = "idle";
  os::halt(kIdleExitCode);
}

void NOTE_RECORDING(const std::string& name) { item.recording = name; }
std::string ITEM_TITLE() { return item.menu + ": " + item.description; }
std::string ACCEPTED_ID() { return accepted; }

void LOG_RECORDING_FAILED(const std::string& reason) {
  std::vector<audit::Field> f = {{"menu", item.menu}, {"description", item.description},
                                 {"program", item.program}, {"reason", reason}};
  if (!item.recording.empty()) f.push_back({"recording", item.recording});
  audit::log(audit::Facility::User, "recording_failed", who(f), true);
}

void LOG_KEYED_FATAL() {
  LOG_ITEM_END();
  audit::log(audit::Facility::User, "fatal",
             who({{"error", std::to_string(AccessError)}, {"text", ErrorText(AccessError)}}), true);
  SessionEndHow = "fatal";
}
