// On-disk layouts of the keyed record files. Every field is read and written through the record
// codec (console/recbytes.h), never by copying a struct over the bytes. The expanded page held by the page buffer is declared in keyed/internal.h.
//
// Every data file and index file is a sequence of records of one length (RecordLength bytes);
// record r starts at byte r x RecordLength and the file holds nothing else. Record 0 is the
// header; records 1 and up are data records (data file) or pages (index file), live or free.
//
// Header record (record 0):
//   offset width field         meaning
//   0      4     FreeHead      int32: first record of the free chain, -1 when empty
//   4      4     FreeTotal     int32: records on the free chain
//   8      4     RootRec       int32: index file: root page, 0 = empty index; data file: 0
//   12     2     RecordLength  int16: the file's record length in bytes
//   14     RecordLength - 14   zero bytes
//
// Free record: bytes 0..3 hold the link (int32): -1 ends the chain, else the next free record.
// The chain runs from the most recently freed record to the oldest. Other bytes are leftovers.
//
// Page record (index file), RecordLength = 5 + 20 x (KeyLength + 9) = 20 x KeyLength + 185:
//   offset                    width          field
//   0                         1              ItemCount (uint8, 0..20)
//   1                         4              FirstChild (int32): keys before entry 1; 0 in a leaf
//   5 + (i-1) x (KeyLength+9) KeyLength + 9  entry i, i = 1..20 (all 20 always written)
//
// Entry:
//   offset width          field
//   0      4              RecordRef (int32): the data record number given with the key
//   4      4              Child (int32): keys after this entry and before the next; 0 in a leaf
//   8      KeyLength + 1  key: length byte, then KeyLength character bytes
#pragma once

#include <cstdint>

#include "console/recbytes.h"

namespace layout {

constexpr int kHeaderBytes = 14;
constexpr int kOffFreeHead = 0;
constexpr int kOffFreeTotal = 4;
constexpr int kOffRootRec = 8;
constexpr int kOffRecordLength = 12;

constexpr int kOffFreeLink = 0;

constexpr int kOffItemCount = 0;
constexpr int kOffFirstChild = 1;
constexpr int kPageHead = 5;
constexpr int kEntryRecordRef = 0;
constexpr int kEntryChild = 4;
constexpr int kEntryKey = 8;
constexpr int kEntryFixed = 9;  // RecordRef, Child and the key's length byte

constexpr int EntryBytes(int keyLen) { return keyLen + kEntryFixed; }
constexpr int PageBytes(int keyLen) { return kPageHead + 20 * EntryBytes(keyLen); }
constexpr int EntryOffset(int keyLen, int i) { return kPageHead + (i - 1) * EntryBytes(keyLen); }

static_assert(PageBytes(8) == 345, "user dictionary index page");
static_assert(PageBytes(10) == 385, "scan dictionary index page");
static_assert(PageBytes(255) == 5285, "largest page");
static_assert(PageBytes(9) == 365, "key length 9");
static_assert(EntryBytes(255) == 264, "a 255-character entry is the expanded entry");
static_assert(PageBytes(1) >= kHeaderBytes, "every page record holds a header");

using recbytes::GetI16;
using recbytes::GetI32;
using recbytes::PutI16;
using recbytes::PutI32;

}  // namespace layout
