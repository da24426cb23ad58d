// Operating system services: files by record, text files, date and time, directories, program
// start, memory and the end of the program, as the programs of a DOS PC relied on them.
//
// The parts of this layer, the only one that includes system headers or makes system calls:
// the DOS services declared here (names.cpp, files.cpp, dir.cpp, clock.cpp, exec.cpp, exit.cpp,
// errors.cpp, signals.cpp, options.cpp, input.cpp); the terminal (tty.cpp, terminfo.cpp) and the
// relay of a started program's own terminal (relay.h, recording.h); processes and accounts
// (process.h, account.h, child.cpp); the log socket (log.h); mapped, durable and whole small
// files (mapped.cpp, durable.cpp, entries.h, wholefile.h); and containment's kernel side
// (contain.h, containfilter.cpp: the filter, the listener, reading a start's caller, resolving
// its path). New code goes here only when it talks to the kernel; a decision about what to
// allow belongs to a layer above, which hands it down through a function pointer.
//
// Every up-call a lower layer makes, each registered once at start-up by the layer above:
//   os       the exit procedures (push_exit_proc), the end display (set_end_display), the
//            signal restore (set_signal_restore), the started and tick hooks (set_started_hook,
//            set_tick_hook), the terminal hand-over (set_handover), the halt handler of tests
//            (set_halt_handler), and containment's trust rule and refusal report
//            (os::Containment in contain.h, registered by menuexec from toolkit/trust.h);
//   console  the idle handler (con::set_idle_limit), registered by menuexec for its timeout,
//            and the frame hook (con::set_frame_hook), by menuexec for a started program's end;
//   keyed    the fatal hook (keyed::FatalHook), run at the end of the keyed files' fatal path.
// Callbacks passed for one call (read_options, rec_peek_with, ask_child) are not up-calls: they
// run before the call returns.
//
// Names are DOS names: a backslash separates directories like a slash, and each part of a path is
// used as it stands when that entry exists, else matches an existing entry whatever its case (the
// first in sorted order). Results are DOS error numbers (0 = success): 2 file not found, 3 path not
// found, 4 too many open files, 5 access denied (also a read-only file system), 6 invalid handle,
// 8 not enough memory, 11 invalid format, 100 a read that transferred nothing, 101 a write that
// could not complete. errno never leaves this layer.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace os {

// ---- Program end and the exit procedure chain --------------------------------------------

// Exit codes, the same in every program. 128 + n is the end by signal n.
constexpr int kExitOk = 0;          // an orderly end
constexpr int kExitNoFile = 1;      // a file the program needs is missing, unreadable or in use
constexpr int kExitUsage = 2;       // bad arguments
constexpr int kExitKeyedFatal = 3;  // a fatal error of the keyed record files, after its report
constexpr int kExitRuntime = 4;     // a run-time error ("Runtime error N" on the screen)

using ExitProc = void (*)();
// Installs p in front of the ones installed before it (it runs first).
void push_exit_proc(ExitProc p);
// Removes the newest exit procedure (the previous one is put back).
void pop_exit_proc();
// Runs the exit procedures newest first (each once, even when one of them halts again), gives
// the terminal back in normal mode with the screen left as it is, and exits with code.
[[noreturn]] void halt(int code);
// The run-time error path: the exit procedures, then the line "Runtime error " and code, then
// the end with exit code kExitRuntime.
[[noreturn]] void runtime_error(int code);
// The reason line: at an end with exit code 1, 3 or 4, once the terminal is given back, one
// line "PROGRAM: FILE: reason" goes to standard error naming the last file that failed and why,
// so that an administrator learns what to fix while the screen keeps its own message. The file
// layer notes its failures itself; a program notes a reason of its own (a dictionary in use).
void set_program_name(const std::string& name);
void note_failure(const std::string& file, const std::string& reason);
std::string noted_file();      // empty when nothing failed
std::string noted_reason();
// A line for standard error once the screen is closed, at the end of the program, whatever the
// end (a warning that the screen would hide).
void say_at_end(const std::string& line);
// Inside the exit procedures: the exit code of the end under way, and whether it is a run-time
// error.
int end_code();
bool end_by_runtime_error();
// Tests: called by halt in place of exiting the process, after the exit procedures; it must not
// return (a test handler throws os::Halted). Null restores the real exit.
using HaltHandler = void (*)(int code);
void set_halt_handler(HaltHandler h);
struct Halted {
  int code;
};
// Forgets every exit procedure (tests).
void reset_exit_procs();
// What the screen layer above does at the end, registered by it when it opens (this layer
// knows no screen): line shows the run-time error's line where the program's text goes, close
// gives the terminal back. Either may be null.
struct EndDisplay {
  void (*line)(const std::string& text) = nullptr;
  void (*close)() = nullptr;
};
void set_end_display(const EndDisplay& d);

// ---- Signals -----------------------------------------------------------------------------

// This layer installs every signal handler of the program (signals.cpp says which and in what
// order). An interactive program asks for them once its terminal is set up: SIGTERM, SIGHUP and
// SIGINT become a pending end signal, SIGWINCH and SIGCONT flags, SIGTSTP a stop with the
// terminal restored; the fatal signals and the other ones that end by default restore the
// terminal and end the process as they would have. Each pokes the wake descriptor.
void install_signal_handlers();
// The async-signal-safe procedure that gives the terminal back its normal mode, called by the
// handlers that end or stop the process; null: none.
using SignalRestore = void (*)();
void set_signal_restore(SignalRestore r);
// The read end of the self-pipe the handlers poke (-1 before install_signal_handlers), a poke
// of it, and the emptying of it after a wake.
int signal_wake_fd();
void wake_from_signal();
void drain_signal_wakes();
// The ending signal seen and not yet acted on (0: none).
int pending_end_signal();
// SIGWINCH / SIGCONT seen since the last take (take_* clears the flag).
bool take_resize();
bool continue_pending();
bool take_continue();
void clear_signal_flags();

// ---- Command line ------------------------------------------------------------------------

// The options of argv[1..] by getopt_long(3): each of options as "--name" ("--name VALUE" or
// "--name=VALUE" where it takes a value; only the whole name), -h/--help and -V/--version, in
// any place before "--"; the rest are the operands, in order. on is called for each option
// given, in order, with its place in options (kHelpOption, kVersionOption for those two) and its
// value, and returns why it refuses it, or empty. Returns empty, or why the command line is
// refused: "unknown option --x", "unknown option -x", "--x needs a value", "--x takes no value",
// or on's reason.
struct LongOption {
  const char* name;
  bool takes_value;
};
constexpr int kHelpOption = -1;
constexpr int kVersionOption = -2;
using OptionReader = std::function<std::string(int which, const std::string& value)>;
std::string read_options(int argc, char** argv, const std::vector<LongOption>& options,
                         const OptionReader& on, std::vector<char*>& operands);

void set_args(int argc, char** argv);
int arg_count();                 // arguments after the program name
std::string arg(int i);          // 1-based, as typed; empty when missing

// ---- Date and time (local) ---------------------------------------------------------------

struct DateTime {
  int year, month, day;          // four-digit year, 1..12, 1..31
  int hour, minute, second;      // 0..23, 0..59, 0..59
  int millis;                    // 0..999
};
DateTime now();
// Seconds since 1970-01-01 UTC by the system clock (not the virtual one).
long long unix_seconds();
// Seconds since 1970-01-01 UTC of a local date and time (millis ignored); false for a date or
// time that does not exist.
bool seconds_of_local(const DateTime& t, long long& s);
// The local date and time of seconds since 1970-01-01 UTC.
DateTime local_of_seconds(long long s);
// Tests: a virtual clock that starts at `start` and moves only by advance_clock (the headless
// console advances it on pauses and key-wait timeouts). Off again with use_real_clock.
void use_virtual_clock(const DateTime& start);
void advance_clock(long long ms);
void use_real_clock();
bool virtual_clock();

// ---- Names -------------------------------------------------------------------------------

// The Linux path that a DOS name means now (see the file comment). For a name that matches
// nothing, the path as given with backslashes made slashes.
std::string resolve_name(const std::string& dos_name);

// ---- Record files ------------------------------------------------------------------------

struct RecFile {
  int fd = -1;                   // -1 when closed
  int rec_len = 0;               // bytes per record
  uint32_t pos = 0;              // current record number for read_rec / write_rec
  bool read_only = false;        // opened for reading only: writes fail with 5
  std::string name;              // the name as given
  int map_slot = -1;             // its read mapping (rec_map), -1 = none
};
// Creates (replacing any file of that name) for reading and writing. A file made anew is
// readable and writable by its owner, readable by the group of its directory (mode 640, less
// what the umask takes), in that group where the writer may give it.
int rec_create(RecFile& f, const std::string& name, int rec_len);
// Creates a file that must not exist yet (no entry of that name, a link included), for reading
// and writing; 5 when there is one. Nothing another user put under that name is written through.
// Made as rec_create makes a new file.
int rec_create_new(RecFile& f, const std::string& name, int rec_len);
// Gives the open file f the permission bits of the file named like (a file that replaces another
// keeps its mode); 0 with nothing changed when like does not exist.
int rec_copy_mode(RecFile& f, const std::string& like);
// Opens an existing file for reading and writing; where it may only be read, for reading.
int rec_open(RecFile& f, const std::string& name, int rec_len);
// Opens for reading only.
int rec_open_read(RecFile& f, const std::string& name, int rec_len);
int rec_seek(RecFile& f, uint32_t rec_no);
// One whole record at the current position, which then moves on by one. A read past the end or
// a short read gives 100; a short write 101.
int rec_read(RecFile& f, void* buf);
int rec_write(RecFile& f, const void* buf);
// Positioned forms: seek then read / write.
int rec_read_at(RecFile& f, uint32_t rec_no, void* buf);
int rec_write_at(RecFile& f, uint32_t rec_no, const void* buf);
// Size in whole records (a trailing piece shorter than a record does not count).
int rec_size(RecFile& f, uint32_t& records);
// Writes count whole records from buf, records first.. in a row, with as few system calls as
// the system allows. Each record counts as one write (and the failure seam may fail any of
// them: the records before it are written, and failed is the one that was not).
int rec_write_run(RecFile& f, uint32_t first, uint32_t count, const void* buf, uint32_t& failed,
                  bool counted = false);
// One record write asked for now and made later in a run (rec_write_run with counted set, which
// then leaves the seam alone): counts it, and gives now what rec_write would fail with before
// writing (the failure seam, a file open for reading only), else 0.
int rec_write_later(RecFile& f);
// Makes the data durable (fdatasync); the file stays open.
int rec_commit(RecFile& f);
// Reads of f are served from a read-only shared mapping of the file (until close), which shows
// what a read would give, once kReadsBeforeMapping reads of it were done by system calls; the
// descriptor is advised for random access. See os/mapped.cpp.
void rec_map(RecFile& f);
constexpr int kReadsBeforeMapping = 16;
// Record rec_no as the file holds it now, from f's mapping or else by a system call; not
// counted as a read and never failed by the seam (a page held in memory checked against the
// file). False when it cannot be read.
bool rec_peek(RecFile& f, uint32_t rec_no, void* buf);
// As rec_peek, but without a copy: calls use(rec, ctx) on the record where it lies in f's
// mapping. False when it lies outside the mapping (use not called) or the file was cut short
// under it while use ran (what use did is to be discarded). use must not end the program.
bool rec_peek_with(RecFile& f, uint32_t rec_no, void (*use)(const uint8_t* rec, void* ctx), void* ctx);
// Lets go of the pages of f's mapping that this process holds (the system's file cache keeps
// them, and the next read maps them again): a walk over a large file, made a piece at a time,
// then holds no more of the file than one piece.
void rec_release_pages(RecFile& f);
// As rec_peek_with over a run of records each chosen by the one before, in one guarded stretch:
// calls step on record first, then on the record it returns, until it returns a negative
// number. False when a record to be used lies outside the mapping or the file was cut short
// under it: what the step then under way did is to be discarded, the steps before it stand.
bool rec_peek_run(RecFile& f, uint32_t first, int64_t (*step)(const uint8_t* rec, void* ctx), void* ctx);
// Where an open file's records lie in memory now, for rec_prefetch (nothing when the file is not
// mapped). Once the mapping moves or goes the place is stale, which costs only a useless
// prefetch: a prefetch never faults, whatever the address.
struct RecPlace {
  const uint8_t* base = nullptr;
  size_t len = 0;  // bytes mapped
  size_t rec_len = 0;
};
void rec_place(const RecFile& f, RecPlace& p);
// Asks the processor to bring record rec_no towards its cache, so that a read soon after finds
// it there: no system call, no fault, and nothing for a record outside the place. Always
// inlined: as a function of its own the compiler finds that it changes nothing and drops every
// call of it (and of any function around it).
[[gnu::always_inline]] inline void rec_prefetch(const RecPlace& p, uint32_t rec_no) {
  const size_t at = static_cast<size_t>(rec_no) * p.rec_len;
  if (at + p.rec_len > p.len) return;
  // Addresses computed as integers: only the prefetch itself touches them.
  const uintptr_t base = reinterpret_cast<uintptr_t>(p.base);
  for (size_t line = at & ~size_t{63}; line < at + p.rec_len; line += 64)
    __builtin_prefetch(reinterpret_cast<const void*>(base + line));
}
// Process-wide: rec_map maps (true, the start) or does nothing (tests compare the two).
void set_record_mapping(bool on);
int rec_close(RecFile& f);
// Called by rec_close with the descriptor about to be closed (one hook, nullptr for none): a
// layer that holds writes for a descriptor makes them before its number can stand for another
// file.
using RecCloseHook = void (*)(int fd);
void set_rec_close_hook(RecCloseHook h);
// The Linux path of the file a DOS name means with every link on the way followed: where a file
// that replaces it must be made and renamed to, so that a linked file is updated and the link
// kept. The resolved name itself when there is no such file.
std::string real_name(const std::string& dos_name);
// Renames a file over another (both DOS names), replacing the target atomically.
int rename_file(const std::string& from, const std::string& to);
int remove_file(const std::string& name);
bool file_exists(const std::string& name);
// Which file a name or a descriptor stands for and the state it is in: a program holding a file
// open sees by the stamp of its name whether the name now means another file (one renamed over
// it) or the file was written since.
struct FileStamp {
  uint64_t dev = 0, ino = 0;
  int64_t size = -1;  // -1: no stamp (no such file, or it could not be asked)
  int64_t mtime_ns = 0, ctime_ns = 0;
};
FileStamp rec_stamp(const RecFile& f);
FileStamp file_stamp(const std::string& name);
// Both stamps of one file in one state (never true for a missing stamp).
bool same_stamp(const FileStamp& a, const FileStamp& b);
// True when something is there under the name that is neither a regular file nor a link to one
// (a directory, a device, a pipe, a dangling or looping link, a link to any of those).
bool other_file_exists(const std::string& name);

// ---- Durable replacement and directory locks ---------------------------------------------

// Renames from over to (both DOS names, to replaced atomically), then syncs the directory that
// holds to, so that the rename itself survives a power cut. from must already be committed.
// Nothing is renamed when the rename fails; a directory that cannot be synced (a file system
// without the call) does not count as a failure. from first takes the owner, group and
// permission bits of the file to replaces; where the writer may not give it that owner or
// group, nothing is renamed and 5 is returned, the reason noted (note_failure) for to.
int replace_file(const std::string& from, const std::string& to);
// Makes the file name hold exactly bytes, durably: a fresh file beside it (made under a name no
// entry holds, so a link planted anywhere is never written through), written, synced, renamed
// over name (a link under name is replaced, not followed), the directory synced. On failure the
// fresh file is gone and name is as it was. The fresh file keeps the owner, group and permission
// bits of the file it replaces, as replace_file; a first one the group and permission bits of
// like, when given (a file that must be as readable as another beside it), or nothing is made
// and 5 is returned, the reason noted, when the writer may not give it that group.
int write_file_replacing(const std::string& name, const std::string& bytes, const std::string& like = "");
// Tells beforehand whether this process may replace the file name (links followed) keeping its
// owner and group: 0 when it may or when there is no such file, 5 with the reason noted (as
// replace_file notes it) when not.
int check_owner_can_be_kept(const std::string& name);
// The account that owns the directory dir when this process runs as root and the directory
// belongs to another account (files root makes there would not be that account's); empty
// otherwise.
std::string other_owner_of_dir_as_root(const std::string& dir);

// An exclusive advisory lock on a directory, held until unlock_dir or the end of the process.
struct DirLock {
  int fd = -1;  // -1 when not held
};
// 0 when held (also when already held through l), 33 when another process holds it, or the
// DOS number of the failing open (3: no such directory).
int lock_dir(DirLock& l, const std::string& dos_dir);
void unlock_dir(DirLock& l);
// A lock on an existing file, shared or exclusive, waited for; held until unlock_dir. 0, or the
// DOS number of the failing open (2: no such file).
int lock_file_wait(DirLock& l, const std::string& dos_name, bool exclusive);
// Makes the entries of a directory durable (files just made or renamed there); 0 also where the
// file system has no such call.
int sync_dir(const std::string& dos_dir);

// ---- Text files (CR LF line ends) --------------------------------------------------------

struct TextFile {
  int fd = -1;
};
int text_create(TextFile& f, const std::string& name);
// Creates a file that must not exist yet (no entry of that name, a link included); 5 when there
// is one.
int text_create_new(TextFile& f, const std::string& name);
int text_write_line(TextFile& f, const std::string& line);
int text_close(TextFile& f);

// ---- Files read as given (a path typed by an administrator) ------------------------------

// A regular file or a pipe read from its start: a staff list, a menu's text. A directory, a
// device or a socket is refused, so that a read never talks to a terminal or blocks on a device.
struct InputFile {
  int fd = -1;
  bool seekable = false;  // a regular file: read again from its start as often as asked
  std::string path;       // as given, for the noted reason of a failed read
};
// 0, or the DOS number of the failing open (2 no such file, 5 not a file or a pipe); the reason
// is noted (note_failure).
int input_open(InputFile& f, const std::string& path);
// The bytes read into buf (0 at the end), or -1 when the read failed (the reason noted).
long input_read(InputFile& f, char* buf, size_t n);
// Back to the start; false for a pipe, which cannot go back.
bool input_rewind(InputFile& f);
// The size of a regular file, -1 for a pipe.
long long input_size(InputFile& f);
void input_close(InputFile& f);
// A whole input (regular file or a pipe) into out: 0, or the DOS number of the failing open or
// read. Files the programs read for themselves (a configuration, the lock list) go through
// read_whole_file (wholefile.h) instead, which never waits on a pipe and takes a size limit.
int read_input_file(const std::string& path, std::string& out);

// ---- Directories -------------------------------------------------------------------------

// Drive 0 = current, 1 = A ...: the working directory as a Linux path; ends in a slash only at
// the root.
std::string current_dir(int drive);
// A search for ordinary files (regular files, through links too; no directories, no names that
// begin with a point). The mask is a path with * and ? in its last part, matched whatever the
// case; "*.*" matches every name. Names come in the order the directory gives them.
struct DirSearch {
  std::vector<std::string> names;
  size_t next = 0;
};
// 0 and the first name, or 2 / 3 / 18 (no more files) when there is none.
int find_first(DirSearch& s, const std::string& mask, std::string& name);
int find_next(DirSearch& s, std::string& name);

// ---- Starting programs -------------------------------------------------------------------

// Starts the program (resolved name; no shell, no PATH search) with these arguments after its
// own name, the caller's environment, on the same terminal, and waits for its end. The console
// hands the terminal over before and takes it back (and repaints) after. While the program runs,
// SIGINT, SIGQUIT and SIGTSTP are ignored here; the program gets their default handling and no
// blocked signals. Result: 0 when it was started, else 2 (no such file), 5 (may not be run),
// 8 (memory short) or 11 (not a program this system runs).
// A path that is not absolute is started as "./" + path, so that no name can be read as an
// option by a script's interpreter. SIGTERM or SIGHUP for the caller while the program runs is
// passed on to the program (and its process group), which gets 5 s to end before SIGKILL; the
// caller then ends through its usual end at its next key wait.
int exec_program(const std::string& dos_name, const std::vector<std::string>& args);
// The wait status (waitpid) of the program exec_program started last; 0 when none was started.
int last_program_status();
// Of a wait status: whether a signal ended the program, and that signal's number or else its
// exit code.
bool ended_by_signal(int status);
int end_number(int status);
// Called with the program's process id once it has started (the audit log); null: none. A
// contained program is first answered while its loader maps its libraries (until it has asked
// nothing for a millisecond, at most 20 ms), so that its first output does not wait behind the
// hook; ended says it was over by then.
using StartedHook = void (*)(int pid, bool ended);
void set_started_hook(StartedHook h);
// Called about once a second while the program runs and at every key wait (the console calls
// tick), for work that must not wait for the user (the session's state, a forced log-out); it
// may raise an ending signal. Null: none, and waits then sleep without a limit.
using TickHook = void (*)();
void set_tick_hook(TickHook h);
bool has_tick_hook();
void tick();
// The screen layer's hand-over around a start, registered by it when it opens: release gives
// the terminal to the program (after the last frame is out), reclaim takes it back. Null: none.
struct Handover {
  void (*release)() = nullptr;
  void (*reclaim)() = nullptr;
};
void set_handover(const Handover& h);

// ---- Look-ups in a child ------------------------------------------------------------------

// What work returns, computed in a short-lived child process, so that what work loads and
// touches (the user database through NSS) does not stay in this one. ask_child starts the
// child; take_answer waits for its end and gives what work returned there. work must not touch
// the terminal or the program's files. When no child can be had, or it does not end normally,
// work runs in this process instead; take_answer on an answer never asked starts it first.
struct ChildAnswer {
  std::function<std::string()> work;
  int pid = -1;
  int fd = -1;  // the read end of the child's pipe
};
ChildAnswer ask_child(std::function<std::string()> work);
std::string take_answer(ChildAnswer& a);

// ---- Linux paths and the process -------------------------------------------------------

// What a Linux path (no DOS name look-up) names, links followed.
enum class PathKind { None, Regular, Directory, Other };
PathKind path_kind(const std::string& path);
// The identity of the file at path (links followed): false when there is none.
struct FileId {
  unsigned long long dev = 0, ino = 0;
};
bool file_id(const std::string& path, FileId& id);
// Whether this process may run the file at path (execute permission, effective ids).
bool may_execute(const std::string& path);
// Makes the directory at path (mode before the umask); true when it exists afterwards.
bool make_dir(const std::string& path, unsigned mode);
// Gives the file at path these permission bits; true when done.
bool set_mode(const std::string& path, unsigned mode);
// Enters the directory; empty on success, else the system's reason ("No such file or
// directory").
std::string change_dir(const std::string& path);
// The working directory, empty when it cannot be named (it was removed).
std::string working_dir();
// Standard output goes to /dev/null until unmute_stdout(the value returned); -1 when it
// could not be muted (unmute_stdout then does nothing).
int mute_stdout();
void unmute_stdout(int saved);
// Ends the process at once with code: no exit procedures, no atexit handlers, no flushing.
[[noreturn]] void end_now(int code);

// ---- Terminal device ---------------------------------------------------------------------

// The name of the terminal open as fd (ttyname(3)), empty when fd is not a terminal.
std::string terminal_name(int fd);
// Saves the modes of the terminal open as fd; false when fd is no terminal. The saved modes are
// what tty_normal and tty_restore_from_signal put back.
bool tty_save(int fd);
// Raw mode made from the saved modes: no line editing, echo, signal keys or flow control, no
// CR / NL translation either way, each byte read as it comes. Applied once output drained.
void tty_raw(int fd);
void tty_normal(int fd);
// Async-signal-safe: bytes written to out_fd in one write, then the saved modes back on in_fd
// at once (in_fd -1: no modes to put back).
void tty_restore_from_signal(int in_fd, int out_fd, const char* bytes, size_t n);
// The window size of the terminal open as fd; false when it has none.
bool tty_size(int fd, int& cols, int& rows);
// fd in blocking mode again (a started program may leave the shared open file non-blocking).
void make_blocking(int fd);
// Makes this process's group the terminal's foreground one again (a started shell with job
// control may have taken it); SIGTTOU, which asking from the background brings, is blocked
// meanwhile.
void tty_take_foreground(int fd);
// Writes every byte; a terminal that does not drain for a second, or is gone, gives false.
bool write_all(int fd, const char* p, size_t n);
// Waits up to ms (-1: no limit) for input on fd or a poke of the signal wake descriptor (the
// pokes are drained). 1: input, an end of input or an error is there to read; 0: the time is up
// or a signal woke the wait; -1: the wait itself failed.
int wait_input(int fd, int ms);
// What fd has: the bytes read (> 0), 0 when nothing came after all, -1 at the end of input or
// an error (the terminal is gone).
long read_input(int fd, char* buf, size_t n);
// Sleeps ms, or less when a signal pokes the wake descriptor.
void sleep_or_signal(int ms);

// ---- Terminal descriptions ---------------------------------------------------------------

// What a terminfo entry says of the capabilities the renderer chooses its sequences by.
struct TermCaps {
  bool bce = false;        // erasing fills with the current background
  bool ech = false;        // erase characters (CSI n X)
  bool rep = false;        // repeat the character before (CSI n b)
  bool el = false, ed = false;  // erase to the end of the line, of the screen
  bool cub1 = false, cuf = false;  // one left; n right
  int colors = -1;         // number of colours; -1 none
  // The line-drawing set: acsc (printable ASCII only, else empty), and whether it is switched
  // by SO / SI with enacs designating it as G1 (smacs ^N, rmacs ^O, enacs with ESC ) 0) or by
  // designating G0 (smacs ESC ( 0, rmacs ESC ( B); neither: not used.
  std::string acsc;
  bool acs_shift = false, acs_designate = false;
};
// Reads the entry of the terminal type through libtinfo (setupterm, tigetflag, tigetnum,
// tigetstr) in a short-lived child, so that neither the library nor the entry is loaded in
// this process. False when there is no entry for it (or libtinfo cannot be loaded).
bool read_terminfo(const char* term, TermCaps& caps);

// ---- Memory ------------------------------------------------------------------------------

// A block taken at start-up and kept; run-time error 203 when it cannot be had.
void* get_mem(size_t bytes);
// The same, null when it cannot be had (the caller reports the shortage its own way).
void* try_get_mem(size_t bytes);
void free_mem(void* p);

// ---- Failure seam (tests) ----------------------------------------------------------------

enum class Op { Read, Write, Open, Create, Commit, Close, Replace, Lock, Lookup };
// Makes the nth (1-based) operation of that kind from now on fail (read 100, write 101, open 2,
// create 5, commit 101, record file close 101 with the file closed all the same, replace 5 with
// nothing renamed, directory lock 33 as if another process held it, a user or group look-up
// finds its buffer too small, os/account.h); 0 disarms.
// Every kind has its own counter.
void fail_nth(Op op, int n);
// Disarms every kind (a test's set-up and tear-down).
void disarm_failures();
// Counts of record reads and writes (and opens and creates) since the last reset.
struct IoCounts {
  long reads = 0, writes = 0, opens = 0, creates = 0, commits = 0;
  long calls = 0;  // system calls of record reads, writes, commits and mappings
};
IoCounts io_counts();
void reset_io_counts();

}  // namespace os
