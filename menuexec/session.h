// The executor's session in the audit log: its start and end, the items it starts, and the
// idle timeout. Each routine writes one line (toolkit/audit.h).
#pragma once

#include <string>

// The account, terminal and the SSH client's address and port (SSH_CONNECTION) of the session,
// logged at its start; the session's entry in the runtime directory is published with them.
// Called before the first screen; both are written once that screen is out (or before any
// other line of the session, should one come first).
void LOG_SESSION_START();
// The log-in accepted id: the lines from now on name it (user=), none before.
void NOTE_ACCEPTED(const std::string& id);
// The session's last line; called by the exit procedure (once).
void LOG_SESSION_END(int code);
// The current item of the menu shown is about to be started as program with args.
void NOTE_ITEM_START(const std::string& program, const std::string& args);
// It has ended (or, with a DOS error number > 0, could not be started): noted now, with its
// status and duration; LOG_ITEM_END publishes and logs it after the next flush (the frame hook),
// and every later event of the session (another start, the idle end, a fatal error, the
// session's end) writes it first, so that the log keeps the order in which things happened.
void NOTE_ITEM_END(int dos_error);
void LOG_ITEM_END();
// Containment as the settings say (--trust, --no-containment), with refused starts logged as
// exec_refused lines of the item being run; called once at start-up.
void START_CONTAINMENT();
// False when containment is on and the kernel lacks what it needs: the item is not started and
// the refusal is logged.
bool CONTAINMENT_USABLE();
// The idle timeout: logged, then the end through the exit procedure.
void IDLE_END();
// The terminal of standard input ("none" without one), asked in a child.
std::string SESSION_TTY();
std::string SESSION_REMOTE();
// The item being started is recorded under name (item_start and item_end name it); its title
// ("MENU: description") and the id the log-in accepted, for the recording.
void NOTE_RECORDING(const std::string& name);
std::string ITEM_TITLE();
std::string ACCEPTED_ID();
// The recording of the item could not begin or go on.
void LOG_RECORDING_FAILED(const std::string& reason);
// A keyed-file fault that ends the program (the keyed layer's fatal hook).
void LOG_KEYED_FATAL();
