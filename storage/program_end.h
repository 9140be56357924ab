// The program end: the closing steps shared by a failure, a break, a stop and the normal end.
#pragma once

#include "console/console.h"
#include "console/failure.h"
#include "storage/test_files.h"

namespace storage {

// Writes the report of `end` (none for a normal end) and runs the closing steps: close files,
// silence the tones, the key prompt when both standard streams are the console, give the display
// back. Returns the exit status, 0 in every case.
int EndProgram(const console::ProgramEnd& end, console::Console& console, Files& files);

}  // namespace storage
