// The fatal error path of the keyed record files: operation names noted on entry, the report
// file KACCESS.ERR, the error box on rows 18 to 23, one key, and the end of the program.

#include <cstdio>
#include <cstring>

#include "console/console.h"
#include "os/os.h"
#include "keyed/internal.h"

namespace {

constexpr const char* kReportFile = "KACCESS.ERR";

struct CodeText {
  int Code;
  const char* Text;
};

constexpr CodeText kLayerTexts[] = {
    {1000, "Record size is greater than MaxDataRecSize"},
    {1001, "Record size is too small"},
    {1002, "Key length is greater than MaxKeyLen"},
    {1003, "Data File created with different record size"},
    {1004, "Index File created with different key or page size"},
    {1005, "Not enough memory for page stack"},
    {1006, "Index file is damaged"},
    {1007, "Data file is damaged"},
    {1008, "Index tree is too high"},
    {1009, "File has too many records"},
};

constexpr CodeText kRuntimeTexts[] = {
    {1, "Invalid DOS function code"},
    {2, "File not found"},
    {3, "Path not found"},
    {4, "Too many open files"},
    {5, "File access denied"},
    {6, "Invalid file handle"},
    {8, "Not enough memory"},
    {12, "Invalid file access code"},
    {15, "Invalid drive number"},
    {16, "Cannot remove current directory"},
    {17, "Cannot rename across drives"},
    {100, "Disk read error"},
    {101, "Disk write error"},
    {102, "File not assigned"},
    {103, "File not open"},
    {104, "File not open for input"},
    {105, "File not open for output"},
    {106, "Invalid numeric format"},
    {200, "Division by zero"},
    {201, "Range check error"},
    {202, "Stack overflow error"},
    {203, "Heap overflow error"},
    {204, "Invalid pointer operation"},
};

std::string RuntimeErrorText(int code) {
  for (const CodeText& t : kRuntimeTexts)
    if (t.Code == code) return t.Text;
  return std::string();
}

// Hour, minute and second without leading zeros, then month/day/year.
std::string ReportTime() {
  os::DateTime t = os::now();
  char buf[64];
  std::snprintf(buf, sizeof buf, "%d:%d:%d %d/%d/%d", t.hour, t.minute, t.second, t.month, t.day,
                t.year);
  return buf;
}

// The report is written as every save is: into a fresh file beside it, never through a link
// planted under either name, then renamed over the old report (or a link in its place), the
// directory synced. A directory, device or pipe in its place is not replaced.
bool WriteErrorFile(const std::string& message, int32_t recNo, const std::string& fileName) {
  if (os::other_file_exists(kReportFile)) return false;
  std::string text;
  auto line = [&text](const std::string& l) { text += l + "\r\n"; };
  line("Keyed Access Fatal Error generated at  " + ReportTime());
  line("");
  line("Error " + std::to_string(keyed::Status.AccessError) + message);
  line("");
  if (!fileName.empty()) {
    line("File: " + fileName);
    line("Record: " + std::to_string(recNo));
  }
  line("");
  if (keyed::Errors.OpDepth >= 2) {
    line("Error occured in procedure/function " + FailedOp());
    line("As a result from a call to " + CalledOp());
  } else {
    line("Error occured in procedure/function " + CalledOp());
  }
  return os::write_file_replacing(kReportFile, text) == 0;
}

// The framed box from column 5, row 18 to column 75, row 23, white on black.
void DrawErrorBox() {
  constexpr uint8_t kAttr = 0x0F;
  con::set_window(5, 18, 75, 23);
  con::set_background(0);
  con::clear_window();
  for (int c = 6; c <= 74; ++c) {
    con::put_cell(c, 18, 205, kAttr);
    con::put_cell(c, 23, 205, kAttr);
  }
  for (int r = 19; r <= 22; ++r) {
    con::put_cell(5, r, 186, kAttr);
    con::put_cell(75, r, 186, kAttr);
  }
  con::put_cell(5, 18, 201, kAttr);
  con::put_cell(75, 18, 187, kAttr);
  con::put_cell(5, 23, 200, kAttr);
  con::put_cell(75, 23, 188, kAttr);
  const std::string title = " Keyed Access Error ";
  for (size_t i = 0; i < title.size(); ++i)
    con::put_cell(29 + static_cast<int>(i), 18, static_cast<uint8_t>(title[i]), kAttr);
  con::set_window(7, 19, 73, 22);
  con::set_text_color(15);
  con::set_background(0);
}

}  // namespace

std::string ErrorText(int code) {
  if (code < 1000) return RuntimeErrorText(code);
  for (const CodeText& t : kLayerTexts)
    if (t.Code == code) return t.Text;
  return std::string();
}

void EnterOp(const std::string& name) {
  ++keyed::Errors.OpDepth;
  if (keyed::Errors.OpDepth == 1) {
    keyed::Errors.CalledOpName.assign(name, 0, 40);
    keyed::Errors.CalledOpLiteral = nullptr;
    ++keyed::Buffer.Epoch;
  } else {
    keyed::Errors.FailedOpName.assign(name, 0, 40);
    keyed::Errors.FailedOpLiteral = nullptr;
  }
}

void EnterOp(const char* name) {
  ++keyed::Errors.OpDepth;
  if (keyed::Errors.OpDepth == 1) {
    keyed::Errors.CalledOpLiteral = name;
    ++keyed::Buffer.Epoch;
  } else {
    keyed::Errors.FailedOpLiteral = name;
  }
}

std::string CalledOp() {
  const char* l = keyed::Errors.CalledOpLiteral;
  return l != nullptr ? std::string(l, strnlen(l, 40)) : keyed::Errors.CalledOpName;
}

std::string FailedOp() {
  const char* l = keyed::Errors.FailedOpLiteral;
  return l != nullptr ? std::string(l, strnlen(l, 40)) : keyed::Errors.FailedOpName;
}

void LeaveOp() { --keyed::Errors.OpDepth; }

void FatalError(const std::string& fileName, int32_t recNo) {
  WriteGatheredBeforeEnd();
  if (keyed::Errors.InFatalHook) os::halt(os::kExitKeyedFatal);
  con::tone(220);
  con::pause_ms(200);
  con::silence();
  // The reason line names the file; the system's own reason stays when it was about that file.
  if (os::noted_file() != fileName && os::noted_file() != os::resolve_name(fileName))
    os::note_failure(fileName, "error " + std::to_string(keyed::Status.AccessError) +
                                   (ErrorText(keyed::Status.AccessError).empty()
                                        ? ""
                                        : ": " + ErrorText(keyed::Status.AccessError)));
  std::string message = ErrorText(keyed::Status.AccessError).substr(0, 80);
  if (!message.empty()) message = (": " + message).substr(0, 80);
  const std::string line2 = WriteErrorFile(message, recNo, fileName)
                                ? std::string("See ") + kReportFile + " for more information"
                                : std::string("Could not create error file ") + kReportFile;
  DrawErrorBox();
  // Box interior positions: absolute column 8, row 20 and row 22.
  con::move_cursor(8 - 6, 20 - 18);
  con::write_text(std::to_string(keyed::Status.AccessError) + message);
  con::move_cursor(6 + (33 - static_cast<int>(line2.size()) / 2) - 6, 22 - 18);
  con::write_text(line2);
  if (con::read_key() == 0) con::read_key();
  con::set_window(1, 1, 80, 25);
  con::move_cursor(1, 24);
  con::set_text_attr(con::text_attr() & 0xF7);
  con::clear_eol();
  if (keyed::Errors.FatalHook != nullptr) {
    keyed::Errors.InFatalHook = true;
    keyed::Errors.FatalHook();
  }
  os::halt(os::kExitKeyedFatal);
}
