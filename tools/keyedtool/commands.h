// The three commands of keyedtool. Each returns the program's exit code: 0 done (check: the
// files are sound), 1 not (a broken invariant, a file that cannot be used), 2 bad arguments.
#pragma once

#include <string>

struct CheckArgs {
  std::string dataFile;
  int recLen = 0;
  std::string indexFile;  // empty: the data file alone
  int keyLen = 0;
  bool dups = false;
};
int RunCheck(const CheckArgs& a);
int RunDump(const std::string& indexFile, int keyLen, bool dups);
// The keys as RunDump prints them, each with its record of the data file in hex.
int RunDumpRecords(const std::string& dataFile, int recLen, const std::string& indexFile, int keyLen, bool dups);
int RunRebuild(const std::string& dataFile, int recLen, const std::string& indexFile, int keyLen,
               int keyOffset, bool dups);
