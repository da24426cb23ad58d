// The menu file prompt: banner from row 2, then the menu file name entry on the row after it.
#include "menuexec/askmenu.h"

#include "console/console.h"
#include "menuexec/menuexec.h"
#include "toolkit/inform.h"

void ASK_MENU_FILE(std::string& name) {
  con::write_line();
  con::write_line("Pelnor Technologies Trellume    Ver. 1.3");
  con::write_line("Menu Executor.   Copyright (C) 1988 Pelnor Technologies.  All rights reserved.");
  con::write_text("Menu File:");
  con::clear_eol();
  // The way the entry is left is not looked at: Esc does not cancel, the text typed is the name.
  // The name is one of the current directory, and so is every name the picker (F8) shows.
  INFORM(12, con::cursor_row(), &name, 'U', kMenuFileNameLen, 0, menuexec::Exec.Index, menuexec::Exec.Code, "HDL",
         "Enter the MENU FILE NAME for the menu that you would like to execute.");
  // The log-in's entry shares the pair: left as after Enter, whatever key ended this one, so that
  // an Esc here cannot make the keys that keep the field number end the program there.
  menuexec::Exec.Index = 2;
  menuexec::Exec.Code = 1;
}
