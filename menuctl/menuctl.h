// menuctl: administration of menus and users from the command line, on the same files and with
// the same guarantees as the editors. Each command returns the program's exit code: 0 done,
// 1 a file that is missing, cannot be read or is refused (bad text, a menu check that found
// faults), 2 bad arguments, 3 a damaged keyed file, 4 a failed write.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "os/os.h"
#include "toolkit/idlocks.h"
#include "toolkit/menufile.h"
#include "userdict/userdict.h"

namespace menuctl {

constexpr int kOk = 0, kFailed = 1, kBadArgs = 2, kKeyedFatal = 3, kRunTime = 4;

// ---- Text of stored bytes ------------------------------------------------------------------
// Stored strings are code page 437 bytes; as text each byte is the character the screen shows
// for it, in UTF-8 (byte 0, shown as a blank, is U+0000 so that it stays apart from a blank).

std::string BytesToUtf8(const std::string& bytes);
// False (and why) when the text is not UTF-8 or holds a character without a code page 437 byte.
bool Utf8ToBytes(const std::string& text, std::string& bytes, std::string& why);

// ---- Menus ---------------------------------------------------------------------------------

constexpr int kMaxMenuItems = 13;   // as many as the executor's menu box shows
constexpr int kEditorItems = 10;    // as many as the editor's form reaches

// The menu as TOML text: the title and colours of the first record, then one [[item]] table per
// record (with the menu-wide fields again where a record differs from the first).
std::string MenuToToml(const std::vector<MenuRecord>& records);
// Parses and checks the text; false with "line N: reason" lines in errors when any limit is
// broken. warnings gets what is allowed but worth saying.
bool TomlToMenu(const std::string& text, const std::string& source, std::vector<MenuRecord>& records,
                std::vector<std::string>& errors, std::vector<std::string>& warnings);
// The records of a menu file (a trailing piece shorter than a record is not read); 0 or the
// error of the open or read.
int ReadMenuFile(const std::string& name, std::vector<MenuRecord>& records);

// The menu as one JSON document, with the fields of the TOML text.
std::string MenuToJson(const std::vector<MenuRecord>& records);

int MenuExport(const std::string& menuFile, bool json = false);
int MenuImport(const std::string& textFile, const std::string& menuFile);
// level: the user's level, or none for every level.
// uncontained: the item programs menuexec runs without containment (--uncontained).
int MenuCheck(const std::string& menuFile, std::optional<int> level, bool json = false,
              const std::vector<std::string>& uncontained = {});

// ---- Users ---------------------------------------------------------------------------------

// A CSV file read one record at a time (menuctl/csvreader.cpp), from its start as often as
// asked, holding one piece of it (a file that cannot be read twice, a pipe, is held whole).
constexpr size_t kCsvPiece = 1 << 20;  // bytes read at a time
struct CsvReader {
  os::InputFile File;
  char Delim = ',';
  bool Held = false;     // Buf is the whole file
  std::string Buf;       // what is read of the file from the record being read on
  size_t At = 0;         // the next byte in Buf
  int Line = 1;          // the line of Buf[At]
  bool AtStart = true;   // nothing taken yet since the start
  bool End = false;      // Buf reaches the file's end
  bool Short = false;    // a record ran past Buf before the end: read on and take it again
  bool Failed = false;   // a read failed (what was read is not the file)
};
struct CsvRecord {
  int Line = 0;  // where the record starts
  std::vector<std::string> Fields;
};
// False when the file cannot be opened or read.
bool OpenCsv(CsvReader& r, const std::string& name, char delim);
void RewindCsv(CsvReader& r);
void CloseCsv(CsvReader& r);
// 1 and the next record, 0 at the end, -1 at a quote that is not closed (rec.Line its line).
int NextCsvRecord(CsvReader& r, CsvRecord& rec);

struct CsvUser {
  int Line = 0;
  std::string Key;    // as the dictionary keys it: upper case, 8 characters
  std::string Name;   // code page 437 bytes, as usermaint stores it (30, blank-padded)
  uint8_t Level = 0;
};
struct CsvOptions {
  char Delimiter = ',';
  bool IgnoreColumns = false;  // columns other than id, name and level are skipped, not refused
};
// A staff list (a header naming the columns id, name and level in any order, then one user a
// row), read row by row as often as asked.
struct UsersCsv {
  CsvReader Reader;
  CsvRecord Record;
  int Column[3] = {-1, -1, -1};  // of id, name, level
  size_t Columns = 0;
  bool HeaderRefused = false;    // the check stopped at the header: no row was read
};
// An id as 8 bytes in one number, whose order is the bytes' order, with its row (0 the first).
struct CsvKey {
  uint64_t Id;
  uint32_t Row;
  int32_t Line;
};
uint64_t KeyNumber(const std::string& key);
std::string KeyOfNumber(uint64_t id);
// False when the file cannot be opened or read.
bool OpenUsersCsv(const std::string& name, const CsvOptions& opt, UsersCsv& csv);
// Reads every row once and checks it: false with "line N: reason" lines in errors (the header's
// faults, bad rows, ids given twice), true with keys holding the id of every row in id order.
// row gets each good row and its number.
bool CheckUsersCsv(UsersCsv& csv, const CsvOptions& opt, const std::function<void(uint32_t n, const CsvUser& u)>& row,
                   std::vector<CsvKey>& keys, std::vector<std::string>& errors);
// Back to the first row.
void RewindUsersCsv(UsersCsv& csv);
// The next row: 1 (u that row), 0 at the end, -1 a row that no longer passes its checks or a
// read that failed.
int NextUsersCsvRow(UsersCsv& csv, CsvUser& u);
// One CSV field, quoted where RFC 4180 needs it (and where blanks at either end must survive).
std::string CsvField(const std::string& s, char delim = ',');
// A cell as exported: one ' in front of a cell that starts, after any ' marks, with = + - @,
// a tab or a carriage return, so that a spreadsheet shows it as text and never runs it.
std::string CsvFormulaSafe(const std::string& cell);
// A cell as imported: exactly the ' that CsvFormulaSafe adds taken away again.
std::string CsvFormulaPlain(const std::string& cell);
// The checks of one user's fields as typed, each false with the reason: the id (key := as
// stored), the name (stored := code page 437, padded as usermaint pads it), the level.
bool CheckUserId(const std::string& id, std::string& key, std::string& why);
bool CheckUserName(const std::string& text, std::string& stored, std::string& why);
bool CheckUserLevel(const std::string& text, uint8_t& level, std::string& why);
// The id typed on the command line as stored; false when refused (told on stderr).
bool TypedId(const std::string& id, std::string& key);

// How a command prints: text (CSV with this delimiter) or one JSON document.
struct OutputOptions {
  bool Json = false;
  char Delimiter = ',';
};

// The dictionary of one command: entered directory, lock, open files.
struct Dictionary {
  os::DirLock Lock;
  RecordFile Users;
  KeyIndex Index;
  bool DataOpen = false, IndexOpen = false;
};
// kRead: to print it (it must exist); kReadForChange: a dry run (none is an empty one); kWrite:
// to change users that exist; kCreate: to add (MakeDictionary makes the files when none exist).
enum class DictUse { kRead, kReadForChange, kWrite, kCreate };
// Enters dir (empty: stays), takes the lock and opens the files; kOk or the exit code, told on
// stderr.
int OpenDictionary(const std::string& dir, Dictionary& d, DictUse use);
int MakeDictionary(Dictionary& d);
void CloseDictionary(Dictionary& d);
// "account NAME, pid N" of the process holding the flock on dir, or empty when not known.
std::string LockHolder(const std::string& dir);

// Ids and names as shown: trailing blanks are storage.
std::string ShownId(const std::string& key);
std::string ShownName(const std::string& name);
// The locks of the open dictionary's directory, read once per command.
struct Locks {
  std::vector<IdLock> List;
  long long Now = 0;
  const IdLock* InForce(const std::string& key) const;
};
// kOk, or the refusal of a damaged or unreadable list (told).
int ReadLocks(Locks& locks);
// OpenDictionary, then ReadLocks in its directory.
int OpenDictionaryAndLocks(const std::string& dir, Dictionary& d, DictUse use, Locks& locks);
// A moment as shown: the local "YYYY-MM-DD HH:MM".
std::string ShownTime(long long seconds);
// One user as a JSON object: id, name, level, locked (and, when locked, until and reason).
std::string UserJson(const std::string& key, const UserRecord& u, const Locks& locks);

// What a command that changes users tells (menuctl/report.cpp): a line per change as it is
// found, or with Json one document at the end.
struct ChangeReport {
  bool Json = false, DryRun = false;
  std::string Added, Changed, Deleted, Refused;  // the document's array items so far
  int Unchanged = 0;
};
void ReportAdd(ChangeReport& r, const std::string& key, const std::string& name, int level);
void ReportChange(ChangeReport& r, const std::string& key, const UserRecord& old, const std::string& name,
                  int level);
void ReportDelete(ChangeReport& r, const std::string& key);
// A refusal, on stderr as "menuctl: reason" and in the document with its line (> 0) or id.
void ReportRefusal(ChangeReport& r, int line, const std::string& id, const std::string& reason);
// The end: the summary line as text (none when empty), or the document; rc, or kRunTime when
// standard output could not be written.
int ReportEnd(ChangeReport& r, const std::string& summary, int rc);

int UsersExport(const std::string& dir, const OutputOptions& out);
struct ChangeOptions {
  bool DryRun = false;
  bool DeleteMissing = false;  // import: users the file does not hold are deleted
  bool Json = false;           // the results as one document (ChangeReport)
};
int UsersImport(const std::string& csvFile, const std::string& dir, const CsvOptions& csv, const ChangeOptions& how);
// The commands on one user, through the same changes, lock and audit lines as the import.
struct UserFields {
  std::optional<std::string> Name;
  std::optional<std::string> Level;  // as typed: decimal 0..255, checked as the CSV's
};
int UserAdd(const std::string& dir, const std::string& id, const UserFields& f, const ChangeOptions& how);
int UserSet(const std::string& dir, const std::string& id, const UserFields& f, const ChangeOptions& how);
int UserDelete(const std::string& dir, const std::string& id, const ChangeOptions& how);
// Locks an existing user's id (until: a local date and time, none for no end) or lifts a lock;
// the list beside the dictionary (toolkit/idlocks.h), under the dictionary's lock.
struct LockFields {
  std::optional<std::string> Until;
  std::optional<std::string> Reason;
};
int UserLock(const std::string& dir, const std::string& id, const LockFields& f);
int UserUnlock(const std::string& dir, const std::string& id);
int UserShow(const std::string& dir, const std::string& id, const OutputOptions& out);
int UsersList(const std::string& dir, const OutputOptions& out);

// ---- Sessions ------------------------------------------------------------------------------

// The menuexec sessions published in the runtime directory, as a table or JSON.
int SessionsList(const std::string& runDir, bool json);
// Ends the sessions of target (a pid, a terminal, a user id) as a hang-up does.
int Logout(const std::string& runDir, const std::string& target);

// ---- Recordings ----------------------------------------------------------------------------

// The recordings of programs started from menus in dir, newest first, as a table or JSON:
// those that began on or after since ("YYYY-MM-DD", or with " HH:MM:SS" or a part of it, in
// UTC), of one user id or one account when given.
struct RecordingQuery {
  std::string dir = "/var/log/menushell/recordings";
  std::string since, user, account;
  bool json = false;
};
int RecordingsList(const RecordingQuery& q);
// What the program showed, printed at once; played with its timing at speed (keys: space
// pauses, q quits).
int RecordingCat(const std::string& dir, const std::string& name);
int RecordingPlay(const std::string& dir, const std::string& name, double speed);

// The audit trail (syslog), once a change is durable, in the lines usermaint writes for the same
// change.
void AuditUser(const UserChange& c);
// The same line from its fields: the id as stored, the level after the change (and before it).
// A change names the old and new name when the name changed (oldName differs from name).
void AuditUser(UserChange::Kind what, const std::string& userId, int level, int oldLevel = -1,
               const std::string& oldName = "", const std::string& name = "");
// The one line of a whole import after its changes: the counts.
void AuditImport(int added, int changed, int deleted, int unchanged);
void AuditMenuSave(const std::string& menuFile, size_t items);

// A warning on stderr when root writes in a directory that belongs to another account.
void WarnRootInOthersDir(const std::string& dir);
// A bad argument told as the command line's refusals are, "menuctl: why (see menuctl --help)";
// kBadArgs.
int BadArgument(const std::string& why);
// "error N" and the error's text where it has one.
std::string ErrorName(int code);

}  // namespace menuctl
