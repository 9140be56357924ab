// The program's entry point: the screens over program-wide state, handing control to each other
// in a loop (title, test choice, test runs, results), until a quit word or a failure ends it.
#pragma once

#include "console/host.h"
#include "storage/file_system.h"

namespace quiz {

// Runs the whole program on the host and returns its exit status (always 0).
int RunProgram(console::Host& host, storage::FileSystem& files);

}  // namespace quiz
