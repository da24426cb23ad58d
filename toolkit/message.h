// Message boxes: a titled window opened with the growing animation, the text word-wrapped inside
// it with "#CR#" as the line-break word.
#pragma once

#include <string>

// Opens the box and lays Text out; returns with the window open and the cursor hidden.
void POP_MESSAGE(int Left, int Top, int Right, int Bottom, int Fore, int Back,
                 const std::string& Title, const std::string& Text);
// Lays Text out in the newest window.
void FORMAT_MESSAGE(const std::string& Text);
// The usual answer to a box: waits for one key (and the scan code of an extended key), then
// closes the newest window.
void WAIT_AND_CLOSE();
