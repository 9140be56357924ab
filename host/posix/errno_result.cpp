// The one table from errno to the kinds of failure.
#include "host/posix/errno_result.h"

#include <cerrno>

namespace host {

using storage::FsResult;

FsResult ResultOfErrno(int error, FsResult missing, FsResult other) {
  switch (error) {
    case ENOENT:
      return missing;
    // Independent of `missing`: a path running through a regular file is kPathNotFound even when
    // the caller passes kNotFound for ENOENT.
    case ENOTDIR:
      return FsResult::kPathNotFound;
    case EACCES:
    case EPERM:
    case EISDIR:
    case ELOOP:
    // FilePrinter::OpenFailure handles ENXIO and ENODEV itself before calling here.
    case ENXIO:
      return FsResult::kAccessDenied;
    case EAGAIN:
#if EWOULDBLOCK != EAGAIN
    // Guarded because two case labels of equal value do not compile.
    case EWOULDBLOCK:
#endif
    case ETXTBSY:
    case EDEADLK:
    case ENOLCK:
      return FsResult::kLocked;
    case EMFILE:
    case ENFILE:
      return FsResult::kTooManyOpen;
#ifdef ENOMEDIUM
    case ENOMEDIUM:
      return FsResult::kNotReady;
#endif
#ifdef EMEDIUMTYPE
    case EMEDIUMTYPE:
      return FsResult::kMediaError;
#endif
    case ENODEV:
      return FsResult::kNotReady;
    case EIO:
      return FsResult::kIoError;
    // EBADF would land here, so PosixFileSystem::Read tests for it first.
    default:
      return other;
  }
}

}  // namespace host
