// libFuzzer harness for the keyed record files: a sound index and data file, damaged by the
// fuzzer's patches (or replaced whole by its bytes), then opened and walked, searched, added to
// and deleted from as the programs do. Whatever the files hold, every call must end normally or
// through the fatal path (caught here), never crash, hang or touch memory it should not.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "console/console.h"
#include "os/os.h"
#include "keyed/keyed.h"

namespace {

[[noreturn]] void ThrowHalted(int code) { throw os::Halted{code}; }

std::vector<uint8_t> base_dat, base_idx;

std::vector<uint8_t> Slurp(const char* name) {
  std::vector<uint8_t> b;
  FILE* f = std::fopen(name, "rb");
  if (!f) return b;
  int c;
  while ((c = std::fgetc(f)) != EOF) b.push_back(static_cast<uint8_t>(c));
  std::fclose(f);
  return b;
}

void Spill(const char* name, const std::vector<uint8_t>& b) {
  FILE* f = std::fopen(name, "wb");
  if (!f) std::abort();
  if (!b.empty()) std::fwrite(b.data(), 1, b.size(), f);
  std::fclose(f);
}

std::string Key(unsigned n) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "K%07u", n % 1000);
  return buf;
}

// The sound pair every input starts from: 600 keys with a third deleted (three levels and free
// pages) and 30 data records with a few free.
void MakeBase() {
  RecordFile f;
  KeyIndex x;
  MakeFile(f, "F.DAT", 20);
  MakeIndex(x, "F.IDX", 8, 0);
  std::vector<uint8_t> rec(20, 'r');
  for (int i = 0; i < 30; ++i) {
    int32_t r = 0;
    AddRec(f, r, rec.data());
  }
  for (int r : {3, 11, 20}) DeleteRec(f, r);
  for (unsigned i = 0; i < 600; ++i) {
    int32_t r = static_cast<int32_t>(i % 29 + 1);
    std::string k = Key(i * 7 % 600);
    AddKey(x, r, k);
  }
  for (unsigned i = 0; i < 600; i += 3) {
    int32_t r = 0;
    std::string k = Key(i);
    DeleteKey(x, r, k);
  }
  CloseIndex(x);
  CloseFile(f);
  base_dat = Slurp("F.DAT");
  base_idx = Slurp("F.IDX");
}

void Close(RecordFile& f) {
  if (f.File.fd >= 0) os::rec_close(f.File);
}

void Exercise(const uint8_t* ops, size_t n) {
  RecordFile f;
  KeyIndex x;
  try {
    OpenFile(f, "F.DAT", 20);
    if (!AccessOK) return;
    OpenIndex(x, "F.IDX", 8, 0);
    if (!AccessOK) {
      Close(f);
      return;
    }
    int32_t ref = 0;
    std::string key;
    std::vector<uint8_t> rec(20, 'n');
    // Without a script: a full walk both ways.
    if (n == 0) {
      for (NextKey(x, ref, key); AccessOK; NextKey(x, ref, key)) {
      }
      for (PrevKey(x, ref, key); AccessOK; PrevKey(x, ref, key)) {
      }
    }
    for (size_t i = 0; i + 1 < n && i < 4000; i += 2) {
      const unsigned arg = ops[i + 1];
      switch (ops[i] % 10) {
        case 0: NextKey(x, ref, key); break;
        case 1: PrevKey(x, ref, key); break;
        case 2: key = Key(arg * 5); FindKey(x, ref, key); break;
        case 3: key = Key(arg * 3); SearchKey(x, ref, key); break;
        case 4: key = Key(arg * 7 + 1); ref = static_cast<int32_t>(arg % 27 + 1); AddKey(x, ref, key); break;
        case 5: key = Key(arg * 4); DeleteKey(x, ref, key); break;
        case 6: ResetKey(x); break;
        case 7: AddRec(f, ref, rec.data()); break;
        case 8: FlushIndex(x); FlushFile(f); break;
        case 9:
          for (int s = 0; s < 40 && AccessOK; ++s) NextKey(x, ref, key);
          break;
      }
    }
    CloseIndex(x);
    CloseFile(f);
  } catch (const os::Halted&) {
    // The fatal path ended the "program": start the layer over.
    Close(f);
    Close(x.Pages);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char tmpl[] = "/tmp/keyedfuzz.XXXXXX";
  if (mkdtemp(tmpl) == nullptr || chdir(tmpl) != 0) std::abort();
  con::open_headless();
  os::set_halt_handler(ThrowHalted);
  InitPageBuffer();
  MakeBase();
  return 0;
}

// Input: one mode byte. Mode even: patches of 4 bytes (file, offset high, offset low, value)
// over the sound pair, up to a 0xFF byte, then the operation script. Mode odd: the bytes are
// split into a whole data file and index file at the position the second byte gives.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  std::vector<uint8_t> dat = base_dat, idx = base_idx;
  size_t pos = 1;
  if (data[0] % 2 == 0) {
    while (pos + 4 <= size && data[pos] != 0xFF) {
      std::vector<uint8_t>& t = data[pos] % 2 ? dat : idx;
      const size_t off = (static_cast<size_t>(data[pos + 1]) << 8 | data[pos + 2]) % (t.size() + 1);
      if (data[pos] & 2) {
        if (off < t.size()) t.resize(off);  // cut the file short
      } else if (off < t.size()) {
        t[off] = data[pos + 3];
      }
      pos += 4;
    }
    if (pos < size) ++pos;
  } else if (size >= 2) {
    const size_t cut = std::min<size_t>(size - 2, static_cast<size_t>(data[1]) * 20);
    dat.assign(data + 2, data + 2 + cut);
    idx.assign(data + 2 + cut, data + size);
    pos = size;
  }
  Spill("F.DAT", dat);
  Spill("F.IDX", idx);
  InitPageBuffer();
  con::headless_reset();
  con::headless_feed(std::string(64, '\r'));
  Exercise(data + pos, size - pos);
  if (!PageBufferIsSound()) std::abort();
  return 0;
}
