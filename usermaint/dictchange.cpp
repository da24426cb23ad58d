// usermaint's saves, deletes and lock, made through the dictionary routines it shares with
// menuctl, on the program's own handles.
#include "userdict/userdict.h"
#include "usermaint/usermaint.h"

namespace {

UserDict Dict() { return UserDict{UM.Users, UM.UserIndex, UM.IndexOpen, UM.LockFd}; }

}  // namespace

void SAVE_USER() { SaveUserDurably(Dict(), UM.Existing, UM.Ref, UM.Record); }

bool DELETE_USER(const std::string& userId) { return DeleteUserDurably(Dict(), userId); }

bool LOCK_DICTIONARY() { return LockDictionaryDir(UM.LockFd); }

void SYNC_DICTIONARY_DIRECTORY() { SyncDictionaryDir(UM.LockFd); }
