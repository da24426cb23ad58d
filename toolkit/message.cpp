// Message boxes: a titled window opened with the growing animation and a text word-wrapped
// inside it. The text is at most 255 characters; the word "#CR#" standing alone forces a line
// break and is never shown. Used for warnings, error reports and every help text.
#include "toolkit/message.h"

#include "console/console.h"
#include "toolkit/cells.h"
#include "toolkit/windows.h"

namespace {

const std::string kBreakWord = "#CR# ";

}  // namespace

void POP_MESSAGE(int Left, int Top, int Right, int Bottom, int Fore, int Back,
                 const std::string& Title, const std::string& Text) {
  MAKE_WINDOW(Left, Top, Right, Bottom, Fore, Back, true, Title);
  FORMAT_MESSAGE(Text);
}

void FORMAT_MESSAGE(const std::string& Text) {
  // Layout in the newest window's interior (IW columns, IH rows): text from row 2, column 2;
  // the first and last rows and the first column stay empty. Each word carries its trailing
  // blank; a word moves to the next row when that blank would pass column IW. What does not fit
  // in rows 2 .. IH - 1 is dropped.
  if (toolkit::Windows.OpenWindows < 1 || toolkit::Windows.OpenWindows > 16) return;
  const WindowEntry& w = toolkit::Windows.WindowTable[toolkit::Windows.OpenWindows];
  const int iw = w.Right - w.Left - 1;
  const int ih = w.Bottom - w.Top - 1;

  // Every word, the last one included, ends with a blank.
  const std::string text = Text.substr(0, 254) + " ";
  const size_t len = text.size();
  size_t p = 0;  // next character, from 0
  int col = 2, row = 2;
  while (row < ih && p + 1 < len) {
    const size_t blank = text.find(' ', p);  // always found: the text ends with a blank
    std::string word = text.substr(p, blank - p + 1);
    p = blank + 1;
    const int l = static_cast<int>(word.size());
    const bool marker = word == kBreakWord;
    if (col + l - 1 > iw || marker) {
      ++row;
      col = 2;
    }
    if (marker || row >= ih) continue;
    // A word longer than the row is cut at the interior's right edge: it never wraps into the
    // next row nor scrolls the box. The row is then full.
    const int room = iw - col + 1;
    if (l > room) {
      if (room > 0) put_text(col, row, word.substr(0, static_cast<size_t>(room)));
      col = iw + 1;
      continue;
    }
    put_text(col, row, word);
    col += l;
  }
}

void WAIT_AND_CLOSE() {
  if (con::read_key() == 0) con::read_key();  // the scan code of an extended key
  RESTORE_WINDOW();
}
