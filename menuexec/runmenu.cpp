// The menu loop: moving the highlight, an item's help, and choosing an item (END, a nested
// menu, RETURN, a program or a batch file). RUN_MENU calls itself for each nested menu.
#include "console/console.h"
#include "console/keys.h"
#include "menuexec/menuexec.h"
#include "menuexec/session.h"
#include "menuexec/settings.h"
#include "toolkit/audit.h"
#include "toolkit/message.h"
#include "toolkit/screen.h"
#include "toolkit/windows.h"

namespace {

// Boxes that wait for one key: colour screen colours, monochrome 0 on 15.
void box(int left, int top, int right, int bottom, int fore, int back, const std::string& title,
         const std::string& text) {
  if (!COLOR_SCREEN()) {
    fore = 0;
    back = 15;
  }
  POP_MESSAGE(left, top, right, bottom, fore, back, title, text);
  WAIT_AND_CLOSE();
}

void move_highlight(int to) {
  DRAW_ITEM(menuexec::Exec.CurrentItem, false);
  menuexec::Exec.CurrentItem = to;
  DRAW_ITEM(menuexec::Exec.CurrentItem, true);
}

void show_help() {
  int r = menuexec::Exec.CurrentItem < 5 ? 15 : 2;  // never over the highlighted item
  box(30, r, 78, r + 8, 0, 11, "HELP", TRIM(menuexec::Exec.MenuTable[menuexec::Exec.CurrentItem].HelpMessage));
}

// After a nested menu, a refused choice or a start: the launch error, if there was one.
void report_launch(const std::string& stored_name) {
  if (menuexec::Exec.LaunchResult > 0) {
    box(45, 12, 75, 20, 15, 4, "*** DOS ERROR ***",
        LAUNCH_ERROR_TEXT(menuexec::Exec.LaunchResult, stored_name));
    menuexec::Exec.LaunchResult = 0;
  }
}

// Enter on the current item. Returns true when the menu is to be left (RETURN).
bool choose(const std::string& own_name) {
  const MenuRecord item = menuexec::Exec.MenuTable[menuexec::Exec.CurrentItem];
  const std::string p = TRIM(item.ProgramName);
  // The order decides: END and nested menus before RETURN, all three before the security check.
  if (p == "END") {
    SessionEndHow = "end";
    SET_CURSOR(2);
    os::halt(0);
  }
  if (p.find(".MDF") != std::string::npos) {
    if (menuexec::Exec.MenuDepth >= kMaxMenuDepth) {
      audit::log(audit::Facility::User, "nesting_refused",
                 {{"account", audit::account()}, {"user", TRIM(menuexec::Exec.CurrentUser.UserId)},
                  {"menu", audit::text(own_name)}, {"nested", audit::text(p)},
                  {"depth", std::to_string(menuexec::Exec.MenuDepth)}},
                 true);
      box(48, 3, 78, 12, 15, 4, "* WARNING *",
          "Sorry, menus cannot be nested more than 16 levels deep.");
    } else {
      menuexec::Exec.MenuDepth++;
      RUN_MENU(p);
      menuexec::Exec.MenuDepth--;
      LOAD_MENU(own_name);
      DRAW_HEADER();
      DRAW_MENU();
    }
    report_launch(item.ProgramName);
    return false;
  }
  if (p == "RETURN") return true;
  if (item.SecurityLevel > menuexec::Exec.CurrentUser.SecurityLevel) {
    box(48, 3, 78, 12, 15, 4, "*** SECURITY WARNING ***",
        "Sorry, your SECURITY LEVEL does not permit you to choose this selection.  "
        "Please choose another selection.");
  } else {
    if (Settings.Curtain) CURTAIN();
    SET_CURSOR(2);
    con::clear_window();
    menuexec::Exec.LaunchResult = LAUNCH(item.ProgramName);
    con::clear_window();
    DRAW_HEADER();
    DRAW_MENU();
  }
  report_launch(item.ProgramName);
  return false;
}

}  // namespace

void RUN_MENU(const std::string& name) {
  const std::string own_name = name;
  DRAW_HEADER();
  LOAD_MENU(own_name);
  DRAW_MENU();
  for (;;) {
    SET_CURSOR(0);
    WAIT_MENU_KEY();
    menuexec::Exec.LaunchResult = 0;
    const int count = menuexec::Exec.MenuItemCount;
    int k = con::read_key();
    if (k != 0) {
      if (k == key::kEnter && count > 0) {
        if (choose(own_name)) return;
      } else if (k == key::kEsc && count == 0) {
        // A menu that shows the user nothing to choose must not hold them: Esc is the way back
        // from a nested one, and the way out of the first.
        if (menuexec::Exec.MenuDepth > 1) return;
        SET_CURSOR(2);
        os::halt(0);
      } else {
        BEEP(1);  // every other ordinary key, Esc and Ctrl-C included; Enter on an empty menu
      }
      continue;
    }
    switch (con::read_key()) {
      case key::kF1:
        if (count > 0) {
          show_help();
        } else {
          BEEP(1);
        }
        break;
      case key::kHome:
        if (count > 0) move_highlight(1);
        break;
      case key::kEnd:
        if (count > 0) move_highlight(count);
        break;
      case key::kUp:
        if (menuexec::Exec.CurrentItem > 1) move_highlight(menuexec::Exec.CurrentItem - 1);
        break;
      case key::kDown:
        if (menuexec::Exec.CurrentItem < count) move_highlight(menuexec::Exec.CurrentItem + 1);
        break;
      default:
        BEEP(1);
        break;
    }
  }
}
