// The table of hand-damaged files shared by the damage tests and the keyedtool tests: a sound
// pair D.DAT / D.IDX, and each invariant of the layouts broken once.
#pragma once

#include <algorithm>

#include "keyed_fixture.h"

constexpr int kDamagePage = 345;  // key length 8

// Pages of the sound pair that the damage rows aim at.
struct SoundPair {
  int32_t root = 0, inner = 0, leaf = 0, freeHead = 0;
};

// D.DAT: 40 records of 95 bytes, 5 of them free. D.IDX: 800 keys with a third deleted, three
// levels and several free pages. Both closed.
inline void MakeSoundPair(SoundPair& p) {
  RecordFile f;
  KeyIndex x;
  MakeFile(f, "D.DAT", 95);
  MakeIndex(x, "D.IDX", 8, 0);
  Bytes rec(95, 'd');
  for (int i = 1; i <= 40; ++i) {
    char id[16];
    snprintf(id, sizeof id, "U%07d", i);
    rec[4] = 8;  // a user-id-like key at offset 4 for rebuild
    std::copy(id, id + 8, rec.begin() + 5);
    int32_t r = 0;
    AddRec(f, r, rec.data());
  }
  for (int r : {4, 9, 17, 23, 31}) DeleteRec(f, r);
  for (int i = 0; i < 800; ++i) {
    int32_t r = (i * 37) % 800;
    std::string k = Key8(r);
    r = r % 39 + 1;
    if (r == 4 || r == 9 || r == 17 || r == 23 || r == 31) ++r;  // live records only
    AddKey(x, r, k);
  }
  for (int i = 0; i < 800; i += 3) {
    int32_t r = 0;
    std::string k = Key8(i);
    DeleteKey(x, r, k);
  }
  CheckResult c;
  CheckIndex(x, c);
  ASSERT_TRUE(c.Sound());
  ASSERT_EQ(c.Height, 3);
  ASSERT_GE(x.Pages.FreeTotal, 2);
  p.root = x.Root;
  PageImage page;
  ASSERT_TRUE(PeekPage(x, p.root, page));
  p.inner = page.FirstChild;
  ASSERT_TRUE(PeekPage(x, p.inner, page));
  p.leaf = page.FirstChild;
  p.freeHead = x.Pages.FreeHead;
  CloseIndex(x);
  CloseFile(f);
}

struct Damage {
  const char* what;
  const char* file;                  // the file damaged
  std::function<void(Bytes&)> harm;  // the damage
  int code;                          // the fatal code that follows
};

inline std::vector<Damage> DamageTable(const SoundPair& sp) {
  const int32_t root = sp.root, inner = sp.inner, leaf = sp.leaf, freeHead = sp.freeHead;
  constexpr int kPage = kDamagePage;
  auto at = [](int32_t page, int off) { return static_cast<size_t>(page) * kPage + static_cast<size_t>(off); };
  return {
      {"leaf with 21 entries", "D.IDX", [=](Bytes& b) { b[at(leaf, 0)] = 21; }, 1006},
      {"root with 255 entries", "D.IDX", [=](Bytes& b) { b[at(root, 0)] = 255; }, 1006},
      {"key longer than the key length", "D.IDX", [=](Bytes& b) { b[at(leaf, 5 + 8)] = 9; }, 1006},
      {"child beyond the end", "D.IDX", [=](Bytes& b) { layout::PutI32(&b[at(inner, 1)], 100000); }, 1006},
      {"negative child", "D.IDX", [=](Bytes& b) { layout::PutI32(&b[at(root, 5 + 4)], -3); }, 1006},
      {"child pointing at the root", "D.IDX", [=](Bytes& b) { layout::PutI32(&b[at(inner, 1)], root); }, 1006},
      {"leaf link in an inner page", "D.IDX", [=](Bytes& b) { layout::PutI32(&b[at(inner, 5 + 4)], 0); }, 1006},
      {"inner page with no entries", "D.IDX", [=](Bytes& b) { b[at(inner, 0)] = 0; }, 1006},
      {"leaf with 3 entries", "D.IDX", [=](Bytes& b) { b[at(leaf, 0)] = 3; }, 1006},
      {"RootRec beyond the end", "D.IDX", [=](Bytes& b) { layout::PutI32(&b[8], 5000); }, 1006},
      {"FreeHead beyond the end", "D.IDX", [=](Bytes& b) { layout::PutI32(&b[0], 5000); }, 1006},
      {"free page linking out of the file", "D.IDX",
       [=](Bytes& b) { layout::PutI32(&b[at(freeHead, 0)], 77777); }, 1006},
      {"free chain in a cycle", "D.IDX", [=](Bytes& b) { layout::PutI32(&b[at(freeHead, 0)], freeHead); }, 1006},
      {"free page linking into a live page", "D.IDX", [=](Bytes& b) { layout::PutI32(&b[at(freeHead, 0)], leaf); }, 1006},
      {"FreeTotal too small", "D.IDX", [=](Bytes& b) { layout::PutI32(&b[4], 1); }, 1006},
      {"root on the free chain", "D.IDX", [=](Bytes& b) { layout::PutI32(&b[0], root); }, 1006},
      {"index cut short", "D.IDX", [=](Bytes& b) { b.resize(b.size() - 3 * kPage); }, 1006},
      {"index page size", "D.IDX", [=](Bytes& b) { layout::PutI16(&b[12], 365); }, 1004},
      {"data FreeHead 0", "D.DAT", [=](Bytes& b) { layout::PutI32(&b[0], 0); }, 1007},
      {"data free link out of the file", "D.DAT", [=](Bytes& b) { layout::PutI32(&b[31 * 95], 41); }, 1007},
      {"data free chain in a cycle", "D.DAT", [=](Bytes& b) { layout::PutI32(&b[9 * 95], 31); }, 1007},
      // The chain runs 31, 23, 17, 9, 4: its last record links on to record 5, which is live.
      {"data free link into a live record", "D.DAT", [=](Bytes& b) { layout::PutI32(&b[4 * 95], 5); }, 1007},
      {"data FreeTotal negative", "D.DAT", [=](Bytes& b) { layout::PutI32(&b[4], -1); }, 1007},
      {"data record length", "D.DAT", [=](Bytes& b) { layout::PutI16(&b[12], 94); }, 1003},
      {"empty data file", "D.DAT", [=](Bytes& b) { b.clear(); }, 100},
  };
}
