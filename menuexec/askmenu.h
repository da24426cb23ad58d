// The menu file prompt: the banner and the "Menu File:" entry shown when the executor is started
// without a menu file name.
#pragma once

#include <string>

// name: the caller's 40-character MenuFileName; on return it holds what the field holds, however
// the entry was left (Esc included). Expects the screen just cleared, cursor at its top.
void ASK_MENU_FILE(std::string& name);
