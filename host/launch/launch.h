// The program's start on this host: the arguments (a back end, the folder to start in, --help,
// --version), the back end chosen from them and the standard streams, the quiz run on it, and
// every way out of it giving the display back.
#pragma once

#include "storage/file_system.h"

namespace host {

// Runs the quiz with `files`; returns the exit status.
int Launch(int argc, char** argv, storage::FileSystem& files);

}  // namespace host
