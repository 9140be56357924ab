// The one way the program ends: a ProgramEnd value thrown where the end happens and caught once,
// at the top of the program, which writes the report and runs the closing steps.
#pragma once

namespace console {

// Failure numbers the program raises, with the message each is reported with.
enum FailureNumber : int {
  kIllegalFunctionCall = 5,
  kOverflow = 6,
  kOutOfMemory = 7,
  kSubscriptOutOfRange = 9,
  kTypeMismatch = 13,
  kOutOfStringSpace = 14,
  kBadFileNameOrNumber = 52,
  kFileNotFound = 53,
  kFileAlreadyOpen = 55,
  kDeviceIoError = 57,
  kInputPastEndOfFile = 62,
  kBadFileName = 64,
  kDeviceUnavailable = 68,
  kPermissionDenied = 70,
  kDiskNotReady = 71,
  kDiskMediaError = 72,
  kPathFileAccessError = 75,
  kPathNotFound = 76,
};

// The message a failure is reported with; "Unprintable error" for numbers without one.
const char* FailureMessage(int number);

struct ProgramEnd {
  enum class Kind {
    kNormal,   // a quit word on the title screen, or the end of redirected input at a key poll
    kFailure,  // a run-time failure: number and line label are set
    kBreak,    // Ctrl+Break, or Ctrl+C inside a line input
    kStop,     // the host asked the program to end now: the break report, with no key prompt
  };
  Kind kind = Kind::kNormal;
  int number = 0;  // failure number, for kFailure
  int line = 0;    // line label of the step that was running when the end happened
};

// The line label of the step now running. Every numbered step of the quiz records its label
// before it runs, so that a failure anywhere below it names that line.
void SetLineLabel(int label);
int LineLabel();

[[noreturn]] void RaiseFailure(int number);
[[noreturn]] void RaiseBreak();
[[noreturn]] void RaiseNormalEnd();
[[noreturn]] void RaiseStop();

}  // namespace console
