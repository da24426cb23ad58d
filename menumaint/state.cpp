// The editor's process-wide state, its reset, and the eleven help texts of the form.
#include <cstring>

#include "menumaint/editor.h"

namespace menumaint {
// These two objects are shared by the form, the help editor and the menu reader and writer, so a
// change made by one is seen by the others.
EditorState Editor;
HelpEditorState HelpEditor;
}  // namespace menumaint

// Item strings end up empty here, not blank-padded; RESET_ITEM_TABLE is what fills entries 1 to
// kItemEntries with blanks.
void RESET_EDITOR() {
  menumaint::Editor.FileName = std::string(12, ' ');
  menumaint::Editor.Buffer = MenuRecord();
  for (ItemEntry& e : menumaint::Editor.ItemTable) e = ItemEntry{std::string(), 0, std::string(), std::string()};
  menumaint::Editor.Index = 1;
  menumaint::Editor.Code = 0;
  menumaint::Editor.AnswerIndex = 1;
  menumaint::Editor.AnswerCode = 0;
  menumaint::Editor.Answer = 'N';
  // This wipes what SET_HELP_TEXTS stored, so that function has to run after this one, or F1 in
  // the help editor has no text to show.
  for (std::string& h : menumaint::Editor.HelpText) h.clear();
  menumaint::Editor.StartAttr = 0x07;
  // Sizing by the whole array also blanks row 0 and column 0, which the 1-based grid loops skip.
  std::memset(menumaint::HelpEditor.HelpGrid, ' ', sizeof menumaint::HelpEditor.HelpGrid);
  menumaint::HelpEditor.X = 1;
  menumaint::HelpEditor.Y = 1;
  // Zero names no item: store_grid computes (0 - 2) / 4 = 0 and returns, while 6 gives entry 1.
  menumaint::HelpEditor.SavedIndex = 0;
}

// Each text is the system's own, joined from its pieces exactly as shown to the user.
void SET_HELP_TEXTS() {
  std::string* h = menumaint::Editor.HelpText;
  // The first literal is wrapped in std::string because + cannot join two bare literals; the
  // leading blanks of each later piece keep the words apart.
  h[1] = std::string("Enter the FILE NAME of the menu that you wish to edit or create.") +
         "  You do not need to include an extension since all menu files use the" +
         " .MDF extension automatically.";
  h[2] = "Enter \"Y\" if you want to create this menu file.  Enter \"N\" if you wish to enter "
         "another menu file name.";
  h[3] = "Enter the TITLE of the menu here.  This will appear on the top line of the menu in the "
         "highlight color.";
  h[4] = std::string("Enter the DESCRIPTION of the program to be executed by this menu selection.") +
         "  This DESCRIPTION will appear on the menu exactly as you enter it.";
  h[5] = std::string("Enter the PROGRAM NAME that is to be executed from this selection.") +
         "  To execute a SUB-MENU, enter MENU.MDF (where MENU.MDF is the menu file)." +
         "  Enter END to allow exiting the menu. Enter RETURN to allow returning to " +
         "a previous menu.";
  h[6] = "Enter the TEXT COLOR for the text in this menu.  This can be any color shown below.";
  h[7] = "Enter the MENU COLOR for the menu background here.  This can be one of the first eight "
         "colors (0-7).";
  h[8] = "Enter the HIGHLIGHT COLOR for the text in this menu.  This can be any color shown below";
  h[9] = "Enter the SHADOW COLOR for the menu's shadow here.  This can be any color shown below.";
  h[10] = std::string("Enter the SECURITY LEVEL for this selection.  The level may be any number "
                      "from 0 to 255.") +
          "  Only users with a security level EQUAL TO or HIGHER than the selection's level will "
          "be allowed access.";
  // show_help_box reads this slot by its number, 11.
  h[11] = std::string("Enter the HELP MESSAGE you would like to appear for this menu selection.") +
          "  Use the arrow keys to move around the edit window.  You should not try" +
          " to avoid breaking words at the end of the line.  The message will be" +
          " formatted when it is displayed.";
}
