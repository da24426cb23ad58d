// The menu executor's routines and its process-wide state: start-up, the menu file, the menu
// screen (frame, box, clock line), the menu loop and the start of programs and batch files.
// The log-in (login.h), the menu file prompt (askmenu.h) and the exit procedure (exitproc.h) have
// headers of their own; their routines are declared here too for the rest of the executor.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "os/os.h"
#include "toolkit/menufile.h"
#include "toolkit/userrec.h"

constexpr int kMenuSlots = 20;      // MenuTable holds slots 1..20
constexpr int kMenuItemsShown = 13; // the box has rows for items 1..13; no more are accepted
constexpr int kMaxMenuDepth = 16;   // nesting levels; a 17th is refused with a box
constexpr int kMenuFileNameLen = 40;

// The executor's state, from start-up to the end of the program.
struct ExecState {
  MenuRecord MenuTable[kMenuSlots + 1];  // slots 1..20; slot 1 gives the menu-wide fields
  int MenuItemCount;                     // accepted records, 0..13
  int CurrentItem;                       // highlighted item, 1..MenuItemCount (1 when it is 0)
  int MenuDepth;                         // 1 for the first menu, plus one per nested level
  std::string MenuFileName;              // the first menu's file name, 40 characters
  std::string ShownMenu;                 // the file of the menu read last (the one shown)
  UserRecord CurrentUser;                // the accepted user: blank at level 0 until an id is accepted
  int LaunchResult;                      // 0, or the DOS error number of the last failed start
  uint8_t StartAttr;                     // the attribute under the cursor at start
  int Index, Code;                       // INFORM's field number and exit code, shared by entries
  bool ClockShown;                       // the clock fields on row 2 show ShownTime
  os::DateTime ShownTime;
};
namespace menuexec {
extern ExecState Exec;
}  // namespace menuexec

// Why the session ends, for its last line: set just before the end where it is known ("end" for
// the END item, "esc" at the log-in, "refused", "idle", "logout", ...); other ends are told by
// their exit code (a signal, a run-time error).
extern std::string SessionEndHow;

// Every field to its start value: empty table, depth 1, the blank user of level 0.
void RESET_EXEC();

// ---- Menu definition file (loadmenu.cpp) -------------------------------------------------

// The naming rule for the first menu: cut to 40, drop everything from the first ".", trim,
// append ".MDF", cut to 40 again.
std::string MENU_FILE_NAME(const std::string& typed);
// Reads the menu, keeping the records at or below the user's level (at most 13); CurrentItem 1.
// A file that cannot be opened ends the program ("Menu Definition File Not Found."); a read
// error ends it with a run-time error.
void LOAD_MENU(const std::string& name);

// ---- Menu screen (drawmenu.cpp, clockline.cpp) -------------------------------------------

void DRAW_HEADER();
void DRAW_MENU();
// Item i's description at its centred place, in TextColor (or HighlightColor) on MenuColor.
void DRAW_ITEM(int i, bool highlighted);
// Writes record text at (col, row) of the screen in the current attribute: every byte shown as
// its character (no control bytes), nothing beyond column 80.
void WRITE_FIELD(int col, int row, const std::string& s);
// One pass of the clock line: date at 3,2, time at 71,2, both fields cleared first.
void CLOCK_LINE();
// Waits for a key, rewriting the clock line whenever the second has changed; leaves the
// colours at the clock line's.
void WAIT_MENU_KEY();

// ---- Menu loop and program start (runmenu.cpp, launch.cpp) -------------------------------

// Shows the menu of that file and handles its keys; returns when a RETURN item is chosen, or
// on Esc when the menu has no item the user may see (in the first menu Esc then ends the program).
void RUN_MENU(const std::string& name);
// Clears the screen like a curtain: rows r and 26 - r for r = 1..13, 25 ms apart.
void CURTAIN();
// Starts the item's program or batch file (ProgramName as stored) and waits for it; returns 0
// or the DOS error number.
int LAUNCH(const std::string& stored_name);
// The words of a batch item's trimmed name: the script first, then its arguments.
std::vector<std::string> SPLIT_WORDS(const std::string& s);
// The "*** DOS ERROR ***" box text for a failed start.
std::string LAUNCH_ERROR_TEXT(int code, const std::string& stored_name);

// ---- Start-up, log-in and the end (startup.cpp, login.cpp, askmenu.cpp, exitproc.cpp) ----

// The main sequence: never returns. The log-in, the menu file prompt and the exit procedure are
// declared in login.h, askmenu.h and exitproc.h.
[[noreturn]] void START_UP();
