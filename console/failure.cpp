// The thrown end of the program and the recorded line label.
#include "console/failure.h"

namespace console {

namespace {
// One program runs per thread; tests run several programs one after the other.
thread_local int current_label = 0;
}  // namespace

// Each result is a string literal, so callers never free it. Number 53 gives "File not found",
// while 54 has no case and takes the default.
const char* FailureMessage(int number) {
  switch (number) {
    case kIllegalFunctionCall:
      return "Illegal function call";
    case kOverflow:
      return "Overflow";
    case kOutOfMemory:
      return "Out of memory";
    case kSubscriptOutOfRange:
      return "Subscript out of range";
    case kTypeMismatch:
      return "Type mismatch";
    case kOutOfStringSpace:
      return "Out of string space";
    case kBadFileNameOrNumber:
      return "Bad file name or number";
    case kFileNotFound:
      return "File not found";
    case kFileAlreadyOpen:
      return "File already open";
    case kDeviceIoError:
      return "Device I/O error";
    case kInputPastEndOfFile:
      return "Input past end of file";
    case kBadFileName:
      return "Bad file name";
    case kDeviceUnavailable:
      return "Device unavailable";
    case kPermissionDenied:
      return "Permission denied";
    case kDiskNotReady:
      return "Disk not ready";
    case kDiskMediaError:
      return "Disk-media error";
    case kPathFileAccessError:
      return "Path/File access error";
    case kPathNotFound:
      return "Path not found";
    default:
      return "Unprintable error";
  }
}

// The label is kept per thread and nothing here resets it, so a second program on the same thread
// starts with the last one's label until it sets its own.
void SetLineLabel(int label) {
  current_label = label;
}
int LineLabel() {
  return current_label;
}

void RaiseFailure(int number) {
  throw ProgramEnd{ProgramEnd::Kind::kFailure, number, current_label};
}
void RaiseBreak() {
  throw ProgramEnd{ProgramEnd::Kind::kBreak, 0, current_label};
}
void RaiseNormalEnd() {
  throw ProgramEnd{ProgramEnd::Kind::kNormal, 0, current_label};
}

// Differs from a break only in its kind, which lets the catcher skip the key prompt.
void RaiseStop() {
  throw ProgramEnd{ProgramEnd::Kind::kStop, 0, current_label};
}

}  // namespace console
