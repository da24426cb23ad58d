// CSV records (RFC 4180) read from a file a piece at a time, so that a staff list of any length
// costs the memory of one piece: fields are split on the delimiter, a quoted field may hold the
// delimiter, quotes (doubled) and line breaks, lines end in LF or CR LF, a blank line is no
// record, and a byte order mark at the start is skipped. A file is read from its start again as
// often as asked; one that cannot be (a pipe) is held whole from the first reading.
#include "menuctl/menuctl.h"
#include "os/os.h"

namespace menuctl {

namespace {

// Whether byte k has been read; past the piece before the file's end, the record is short.
bool Have(CsvReader& r, size_t k) {
  if (k < r.Buf.size()) return true;
  if (!r.End) r.Short = true;
  return false;
}

// Keeps the bytes from `from` on and appends the next piece of the file.
void ReadMore(CsvReader& r, size_t from) {
  r.Buf.erase(0, from);
  r.At -= from;
  const size_t had = r.Buf.size();
  r.Buf.resize(had + kCsvPiece);
  const long n = os::input_read(r.File, &r.Buf[had], kCsvPiece);
  r.Buf.resize(had + (n > 0 ? static_cast<size_t>(n) : 0));
  if (n < static_cast<long>(kCsvPiece)) {
    r.End = true;
    r.Failed = n < 0;
  }
}

// One record or one blank line from r.At on: 1 a record, 2 a blank line, 0 at the end, -1 at a
// quote that is not closed. When r.Short is set, the record ran past what is read.
int Parse(CsvReader& r, CsvRecord& rec) {
  const std::string& text = r.Buf;
  size_t& i = r.At;
  if (!Have(r, i)) return 0;
  rec.Line = r.Line;
  rec.Fields.clear();
  std::string field;
  for (;;) {
    field.clear();
    if (Have(r, i) && text[i] == '"') {
      ++i;
      for (;;) {
        if (!Have(r, i)) return -1;
        if (text[i] == '"') {
          if (Have(r, i + 1) && text[i + 1] == '"') {
            field += '"';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        if (text[i] == '\n') ++r.Line;
        field += text[i++];
      }
    }
    const size_t from = i;
    while (Have(r, i) && text[i] != r.Delim && text[i] != '\n' && !(text[i] == '\r' && Have(r, i + 1) && text[i + 1] == '\n'))
      ++i;
    field.append(text, from, i - from);
    rec.Fields.push_back(field);
    if (!Have(r, i)) break;
    if (text[i] == r.Delim) {
      ++i;
    } else {
      i += text[i] == '\r' ? 2 : 1;
      ++r.Line;
      break;
    }
  }
  return rec.Fields.size() == 1 && rec.Fields[0].empty() ? 2 : 1;
}

}  // namespace

bool OpenCsv(CsvReader& r, const std::string& name, char delim) {
  if (os::input_open(r.File, name) != 0) return false;
  r.Delim = delim;
  // A file that cannot be read from its start again is read whole now.
  r.Held = !r.File.seekable;
  RewindCsv(r);
  while (r.Held && !r.End) ReadMore(r, 0);
  return !r.Failed;
}

void RewindCsv(CsvReader& r) {
  r.At = 0;
  r.AtStart = true;
  r.Line = 1;
  r.Short = false;
  if (r.Held) return;
  r.Buf.clear();
  r.End = false;
  r.Failed = !os::input_rewind(r.File);
  if (!r.Failed) ReadMore(r, 0);
}

void CloseCsv(CsvReader& r) {
  os::input_close(r.File);
  std::string().swap(r.Buf);
}

int NextCsvRecord(CsvReader& r, CsvRecord& rec) {
  // A byte order mark, which some editors write.
  if (r.AtStart && r.Buf.compare(0, 3, "\xEF\xBB\xBF") == 0) r.At = 3;
  r.AtStart = false;
  for (;;) {
    const size_t start = r.At;
    const int line = r.Line;
    r.Short = false;
    const int got = Parse(r, rec);
    if (r.Short) {
      // Read on from the start of the record and take it again.
      r.At = start;
      r.Line = line;
      ReadMore(r, start);
      continue;
    }
    if (got != 2) return got;
  }
}

}  // namespace menuctl
