// The relay and the recording around each program started from a menu: with recording on (the
// package's recorder, or --record-dir in a build) a recorder is started first and the program
// runs only once it has made its file; with an idle timeout the keys typed into the program are
// watched. Neither: the program keeps the user's terminal.
#pragma once

#include <string>

// Before the start: 0, or the DOS number of the error box when recording is on and cannot
// begin (the program is then not started, and recording_failed is logged).
int BEGIN_RELAY();
// After the program ended: 0, or the DOS number of the box when its recording failed.
int END_RELAY();
// The DOS error the box shows for a recording that could not begin or go on: a write fault.
constexpr int kRecordingError = 29;
