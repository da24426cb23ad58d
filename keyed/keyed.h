// The keyed record files layer: fixed-length record files with a free-record chain (data files)
// and B-tree indexes of string keys (index files) read through a shared buffer of 11 pages.
//
// Outcomes a caller acts on come back in AccessOK; every I/O failure, and every inconsistency
// between a file and the arguments it is opened with or within a damaged file, ends the program
// through FatalError (report file KACCESS.ERR, an error box, one key, exit code 0 after the exit
// procedures). The on-disk layouts live in keyed/layout.h. The layer's state is process-wide and
// its operations must not overlap.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "os/os.h"

// ---- Constants ---------------------------------------------------------------------------

constexpr int MaxDataRecSize = 8192;  // largest record length of a data file
constexpr int MinDataRecSize = 14;    // the header record needs 14 bytes
constexpr int MaxKeyLen = 255;        // largest key length of an index
constexpr int PageCapacity = 20;      // entries per index page
constexpr int PageMinimum = 10;       // fewest entries of a page other than the root
constexpr int BufferSlots = 11;       // index pages held in memory, shared by all open indexes
// Levels of the position path. Every page but the root holds at least 10 entries, so a tree of
// 2^31 pages has at most 10 levels; 12 leaves room, and deeper trees exist only in damaged files.
constexpr int PathLevels = 12;

// The record length of an index file of that key length: each page holds its entry count, its
// first child and 20 entries of reference, child and length-prefixed key.
constexpr int IndexRecordLength(int keyLen) { return 5 + PageCapacity * (keyLen + 9); }

// The layer's own error codes (below 1000: DOS and run-time codes).
constexpr int16_t ErrRecordTooBig = 1000;     // "Record size is greater than MaxDataRecSize"
constexpr int16_t ErrRecordTooSmall = 1001;   // "Record size is too small"
constexpr int16_t ErrKeyTooLong = 1002;       // "Key length is greater than MaxKeyLen"
constexpr int16_t ErrRecordSize = 1003;       // "Data File created with different record size"
constexpr int16_t ErrPageSize = 1004;         // "Index File created with different key or page size"
constexpr int16_t ErrNoMemory = 1005;         // "Not enough memory for page stack"
constexpr int16_t ErrIndexDamaged = 1006;     // "Index file is damaged"
constexpr int16_t ErrDataDamaged = 1007;      // "Data file is damaged"
constexpr int16_t ErrTreeTooHigh = 1008;      // "Index tree is too high"
constexpr int16_t ErrFileFull = 1009;         // "File has too many records"

// ---- Handles (owned by the caller, one per open file) ------------------------------------

// An open data file (or the record level of an index file).
struct RecordFile {
  os::RecFile File;          // the open file; File.fd -1 when closed
  std::string Name;          // the name given, first 66 characters (the fatal report shows it)
  int32_t FreeHead = -1;     // working copy of the header: first free record, -1 = none
  int32_t FreeTotal = 0;     //   records on the free chain
  int32_t RootRec = 0;       //   index file: root page (0 = empty index); data file: 0
  int16_t RecordLength = 0;  //   bytes per record, 14..8192
  int32_t RecordCount = 0;   // records in the file, header included
  bool IsIndex = false;      // pages of an index (damage is reported as an index file's)
  uint8_t DiskHeader[14] = {};  // the header as the file holds it: written back only on change
  bool Unsynced = false;     // written since the last commit
  bool ChainSound = false;   // the free chain was walked (or has been empty) since the open
};

// A position path level: page number and entry number (0 = before entry 1).
struct PathLevel {
  int32_t PageNo = 0;
  int32_t ItemNo = 0;
};

// An open index file. The page buffer tells pages of open indexes apart by the identity of the
// handle object: a copy is another owner and fetches its own pages; a moved handle stays the
// same owner. Pages buffered under a handle are dropped (unwritten) when the handle object ends,
// so they never pass for pages of a later, unrelated handle: flush or close before that.
struct KeyIndex {
  RecordFile Pages;          // the index file, its records being pages
  bool Duplicates = false;   // equal keys allowed (ordered by data reference)
  uint8_t KeyLength = 0;     // 1..255
  int32_t Root = 0;          // working root page; OpenIndex copies RootRec, Close/FlushIndex copy back
  int32_t PathDepth = 0;     // 0 = no current position, else valid levels of Path
  PathLevel Path[PathLevels + 1];  // levels 1..PathDepth from the root down
  uint64_t Owner;            // page buffer identity of this handle object (never 0)

  KeyIndex();
  KeyIndex(const KeyIndex& other);
  KeyIndex(KeyIndex&& other) noexcept;
  KeyIndex& operator=(const KeyIndex& other);
  KeyIndex& operator=(KeyIndex&& other) noexcept;
  ~KeyIndex();
};

// ---- Status (process-wide) ---------------------------------------------------------------

// Result of the last operation that reports one (true at start).
extern bool& AccessOK;
// 0, or the code of the last failure: DOS / run-time code (1..255) or the layer's (1000..).
extern int16_t& AccessError;
// Called at the very end of the fatal path, before the program ends; none at start.
using FatalProc = void (*)();
extern FatalProc& FatalHook;
// True while FatalHook runs (a fatal error then ends the program at once, without a report).
extern bool& InFatalHook;

// ---- Start-up ----------------------------------------------------------------------------

// Sets the layer up (status, error state, page buffer, work record); once before any operation.
// Calling it again resets everything (tests): every slot free, status true / 0.
void InitPageBuffer();

// ---- Data files --------------------------------------------------------------------------

// Creates (replacing) and writes the header. AccessOK false when the create failed; a bad
// length (outside 14..8192) is fatal after the create (1000 / 1001).
void MakeFile(RecordFile& f, const std::string& name, uint16_t recLen);
// Opens an existing file (read-only where it may only be read). AccessOK false and AccessError
// the DOS code when the open failed; a stored record length other than recLen is fatal 1003.
// The header is checked against the file; the free chain is checked where it is used (AddRec).
void OpenFile(RecordFile& f, const std::string& name, uint16_t recLen);
// As OpenFile, but always for reading only: any write to the file is then fatal (5).
void OpenFileRead(RecordFile& f, const std::string& name, uint16_t recLen);
// Writes the header back if it changed, then closes.
void CloseFile(RecordFile& f);
// Writes the header back if it changed, then makes everything written durable (fdatasync).
void FlushFile(RecordFile& f);
// Takes the head of the free chain or appends, writes buf as record r, r := its number. The
// first record taken from the chain after the open walks the whole chain first: a chain that
// leaves the file, runs in a cycle or is not FreeTotal long is fatal damage (1007 / 1006), so
// that no record is handed out twice. The
// first 4 bytes of every data record are the layer's (the free-chain link while the record is
// free): a record taken from the chain is written with the chain's next link there, so that
// until the header is written back the file on disk still holds a sound chain. An appended
// record is written as given.
void AddRec(RecordFile& f, int32_t& r, const void* buf);
// AddRec of count records lying one after another in buf, refs[i] := the record of the i-th:
// the same file as count AddRecs, the records appended at the end written in as few writes as
// the system allows.
void AddRecs(RecordFile& f, int32_t count, const void* buf, int32_t* refs);
// Puts record r on the free chain (its first 4 bytes become the link, the rest zeros). The
// header, a record outside the file and the chain's head (a second delete) are refused as
// damage (1007 / 1006); a live record is not checked.
void DeleteRec(RecordFile& f, int32_t r);
// Reads record r whole into buf; a record at or past the end (or a negative r) is fatal 100.
void GetRec(RecordFile& f, int32_t r, void* buf);
// Writes buf whole as record r (at or past the end extends the file; a negative r is fatal 101).
void PutRec(RecordFile& f, int32_t r, const void* buf);

// Calls visit(r, record) for every live data record in record order: each record 1.. that is
// not on the free chain. False, with nothing visited, when the free chain is unsound (a link
// outside the file, a record twice, a chain longer than the file); the file is not changed.
bool ForEachLiveRecord(RecordFile& f, const std::function<void(int32_t r, const uint8_t* rec)>& visit);
// Whether the file exists, can be read, and its header gives this record length. Never fatal:
// for a check before a file is opened (an open with the wrong length would be fatal 1003/1004).
bool HasRecordLength(const std::string& name, int recLen);

// ---- Index files -------------------------------------------------------------------------

// Creates (replacing) an empty index; every failure is fatal. AccessOK true.
void MakeIndex(KeyIndex& x, const std::string& name, uint8_t keyLen, uint8_t duplicates);
// Opens an index; AccessOK false when the open failed; a different page size is fatal 1004.
void OpenIndex(KeyIndex& x, const std::string& name, uint8_t keyLen, uint8_t duplicates);
// As OpenIndex, but for reading only.
void OpenIndexRead(KeyIndex& x, const std::string& name, uint8_t keyLen, uint8_t duplicates);
// Writes this handle's changed pages, drops its pages from the buffer, header, close.
void CloseIndex(KeyIndex& x);
// Writes this handle's changed pages, drops its pages, header, commit. The position survives.
void FlushIndex(KeyIndex& x);

// ---- Search and navigation ---------------------------------------------------------------
// Keys longer than KeyLength are cut in the caller's variable first. Outputs are written only
// when an entry is delivered or found.

// AccessOK: key present; ref := its data reference (duplicates: the first of the equal keys).
// Not found without duplicates: positioned after the greatest key below. With duplicates a miss
// delivers the next entry into ref and key (AccessOK false).
void FindKey(KeyIndex& x, int32_t& ref, std::string& key);
// AccessOK: a key >= key exists, and ref / key hold that entry.
void SearchKey(KeyIndex& x, int32_t& ref, std::string& key);
// The next / previous entry in key order; AccessOK false (and no position) past the end.
// Without a position they start from the first / last key.
void NextKey(KeyIndex& x, int32_t& ref, std::string& key);
void PrevKey(KeyIndex& x, int32_t& ref, std::string& key);
// Forgets the current position.
void ResetKey(KeyIndex& x);

// ---- Insertion and deletion --------------------------------------------------------------
// Both clear the current position. Neither touches the data file.

// AccessOK true: inserted; false: already present (with duplicates: same key and ref).
void AddKey(KeyIndex& x, int32_t& ref, std::string& key);
// AccessOK true: removed, and ref := the removed entry's data reference (with duplicates ref
// chooses the entry); false: no such entry.
void DeleteKey(KeyIndex& x, int32_t& ref, std::string& key);

// ---- Error reporting ---------------------------------------------------------------------

// Notes an operation's name (the fatal report names the outer and the innermost one).
void EnterOp(const std::string& name);
void EnterOp(const char* name);  // the same for a name that lives to the end (a literal): kept, not copied
void LeaveOp();
// Report file, error box, one key, FatalHook, then os::halt(0). Never returns.
[[noreturn]] void FatalError(const std::string& fileName, int32_t recNo);
// The text of an error code ("" for a code without one).
std::string ErrorText(int code);

// ---- Checks (debug builds and tests) -----------------------------------------------------

// The page buffer's invariants: each slot free or owned by one index and page, no pair twice;
// the use order a permutation of the slots; a free slot never dirty.
bool PageBufferIsSound();
