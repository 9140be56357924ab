// What a failed POSIX call's errno means, in the file system's kinds of failure: one table for
// every POSIX service of the host (the file system and the printer copy's file), so that the same
// error is told alike wherever it happens.
#pragma once

#include "storage/file_system.h"

namespace host {

// The result that a failed call's errno is reported as: `missing` for ENOENT, `other` for an
// errno with no closer kind (an open refused for another reason, or a read fault).
storage::FsResult ResultOfErrno(int error, storage::FsResult missing, storage::FsResult other);

}  // namespace host
