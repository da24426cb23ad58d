// The user dictionary's two handles as the executor holds them (see dictfiles.h).
#include "menuexec/dictfiles.h"

namespace menuexec {
UserDictState UserDict;
}  // namespace menuexec

void RESET_USER_DICT() {
  menuexec::UserDict.Data = RecordFile();
  menuexec::UserDict.Index = KeyIndex();
  menuexec::UserDict.DataOpen = false;
  menuexec::UserDict.IndexOpen = false;
}

void CLOSE_USER_DICT() {
  // Each flag is cleared before its close: a fault inside a close ends the program through the
  // exit procedures again, and the file must not be closed a second time then.
  if (menuexec::UserDict.DataOpen) {
    menuexec::UserDict.DataOpen = false;
    CloseFile(menuexec::UserDict.Data);
  }
  if (menuexec::UserDict.IndexOpen) {
    menuexec::UserDict.IndexOpen = false;
    CloseIndex(menuexec::UserDict.Index);
  }
}
