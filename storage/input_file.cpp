// The byte source and the field reading steps.
#include "storage/input_file.h"

#include <algorithm>
#include <cmath>

#include "console/failure.h"
#include "console/text.h"
#include "storage/names.h"

namespace storage {

namespace {

// The failure a refused read of an open file is reported with: as for an open, but a file that is
// open cannot be missing, so those kinds are faults of the drive.
int ReadFailureOf(FsResult result) {
  // kStopped does not get here, because Refill raises the stop first.
  switch (result) {
    case FsResult::kOk:
    case FsResult::kNotFound:
    case FsResult::kPathNotFound:
    case FsResult::kTooManyOpen:
      return console::kDeviceIoError;
    default:
      return FailureOf(result);
  }
}

// Doubles from here on round to infinity in single precision: FLT_MAX plus half its last step.
constexpr double kSingleOverflow = 0x1p128 - 0x1p103;

// Per mode, the bytes that end a run of ordinary bytes.
struct StopTable {
  // The rows are indexed by InputFile::Mode, so their order must match kText, kNumber, kQuoted.
  bool stops[3][256] = {};
  constexpr StopTable() {
    // NUL and Ctrl-Z stop a run in every mode because Next() has to drop the one and end the data
    // at the other.
    for (auto& mode : stops) mode[0x00] = mode[0x1A] = true;
    for (int mode : {0, 1}) stops[mode][0x0D] = stops[mode][0x0A] = stops[mode][0x2C] = true;
    stops[1][0x20] = true;  // the blank ends a number field
    stops[2][0x22] = true;  // the closing quote
  }
};
constexpr StopTable kStops;

}  // namespace

// A byte given back must come out before the buffer goes on, so the run is skipped while one
// waits. With "abc,d" and the 'a' already taken, this appends "bc" and leaves position_ on the
// comma for Next(). At the limit it stops quietly: a field of just that length may still end
// normally, and only a further byte makes Take fail.
void InputFile::AppendRun(std::string& field, Mode mode, std::size_t limit) {
  if (given_back_ != kNone || field.size() >= limit) return;
  const bool* stops = kStops.stops[mode];
  const std::size_t start = position_;
  const std::size_t end = std::min(length_, start + (limit - field.size()));
  std::size_t at = start;
  while (at < end && !stops[static_cast<unsigned char>(buffer_[at])]) ++at;
  field.append(buffer_ + start, at - start);
  position_ = at;
}

// A short read is no end; only a read of zero bytes is. The old length is added to base_ before it
// is replaced, so offsets keep counting across blocks: full reads of a 700-byte file give bases 0
// and 512, then an end offset of 700.
bool InputFile::Refill() {
  if (ended_) return false;
  std::size_t got = 0;
  const FsResult result = fs_.Read(handle_, buffer_, kBlockSize, got);
  if (result == FsResult::kStopped) console::RaiseStop();
  if (result != FsResult::kOk) console::RaiseFailure(ReadFailureOf(result));
  base_ += length_;
  position_ = 0;
  length_ = std::min(got, kBlockSize);
  if (length_ == 0) {
    ended_ = true;
    end_offset_ = base_;
  }
  return length_ > 0;
}

// Takes the LF of a CR LF pair and gives any other byte back. The end needs no giving back, since
// Next() repeats it.
void InputFile::FinishLine() {
  const int byte = Next();
  if (byte != '\n' && byte != kEnd) GiveBack(byte);
}

// Skips blanks, then takes at most one separator, so in "12 , 7" the comma belongs to the first
// field and does not make an empty one. In "12 7" the 7 is given back to start the next field.
void InputFile::FinishField() {
  int byte;
  do byte = Next();
  while (byte == ' ');
  if (byte == ',' || byte == kEnd) return;
  if (byte == '\r') {
    FinishLine();
    return;
  }
  GiveBack(byte);
}

void InputFile::Take(std::string& field, int byte, std::size_t limit) {
  if (field.size() >= limit) {
    console::RaiseFailure(field.size() >= kMaxFieldLength ? console::kIllegalFunctionCall
                                                          : console::kOutOfStringSpace);
  }
  field += static_cast<char>(byte);
}

int InputFile::FirstByte() {
  int byte;
  do byte = Next();
  while (byte == ' ');
  // Set before the failure is raised, so that Collect can report where the data ended.
  span_.begin = byte == kEnd ? end_offset_ : LastOffset();
  if (byte == kEnd) console::RaiseFailure(console::kInputPastEndOfFile);
  return byte;
}

void InputFile::StopAt(int byte) {
  span_.stop = byte == kEnd ? end_offset_ : LastOffset();
}

// The opening quote stays in the field, and counts towards the limit, because TextValue recognises
// a quoted text by it. Without a closing quote the field runs to the end of the data.
void InputFile::CollectQuoted(std::string& field, std::size_t limit) {
  Take(field, '"', limit);
  int byte = Next();
  for (; byte != kEnd && byte != '"'; byte = Next()) {
    Take(field, byte, limit);
    AppendRun(field, kQuoted, limit);
  }
  // The stop is noted before FinishField reads on and moves the offset.
  StopAt(byte);
  FinishField();
  span_.end = NextOffset();
}

// A text drops LF while a number keeps it, and a CR straight after an LF is passed over. The text
// "ab", LF, CR, "cd," is therefore collected as "abcd". A comma or CR as the first byte gives an
// empty field.
void InputFile::CollectPlain(std::string& field, int byte, bool number, std::size_t limit) {
  bool after_lf = false;
  for (;; byte = Next()) {
    if (byte == '\r' && after_lf) {
      after_lf = false;  // LF CR is one line end that does not end the field
      continue;
    }
    if (byte == '\n') {
      if (number) Take(field, byte, limit);
      after_lf = true;
      continue;
    }
    if (byte == kEnd || byte == '\r' || byte == ',' || (number && byte == ' ')) {
      EndPlain(byte);
      return;
    }
    Take(field, byte, limit);
    after_lf = false;
    AppendRun(field, number ? kNumber : kText, limit);
  }
}

void InputFile::EndPlain(int byte) {
  StopAt(byte);
  if (byte == kEnd) {
    span_.end = end_offset_;
    return;
  }
  if (byte == '\r') FinishLine();
  // A blank may still be followed by the field's comma or line end, which must go with it; a comma
  // is itself the separator, so nothing more is taken after one.
  if (byte == ' ') FinishField();
  span_.end = NextOffset();
}

std::string InputFile::CollectField(bool number, std::size_t room) {
  const std::size_t limit = std::min(kMaxFieldLength, room);
  std::string field;
  const int byte = FirstByte();
  // In a number field a quote is an ordinary byte.
  if (!number && byte == '"') {
    CollectQuoted(field, limit);
  } else {
    CollectPlain(field, byte, number, limit);
  }
  return field;
}

std::string InputFile::Collect(bool number, std::size_t room) {
  if (observer_ == nullptr) return CollectField(number, room);
  span_ = {NextOffset(), 0, 0};
  std::string field;
  try {
    field = CollectField(number, room);
  } catch (const console::ProgramEnd&) {
    observer_->CollectFailed(span_.begin, NextOffset());
    throw;
  }
  // Told outside the try block, so an exception from the observer here is not also reported as a
  // failed collection.
  observer_->Collected(field, span_);
  return field;
}

console::Number InputFile::ReadNumber(std::size_t room) {
  return NumberOf(Collect(true, room));
}

std::string InputFile::ReadText(std::size_t room) {
  return TextValue(Collect(false, room));
}

std::string TextValue(std::string collected) {
  const std::size_t start = collected.find_first_not_of(" \t");
  if (start == std::string::npos) return {};
  if (collected[start] == '"') {
    const std::size_t close = collected.find('"', start + 1);
    // The tail is cut before the front, because removing the front first would shift `close`.
    // Blanks inside the quotes survive.
    if (close != std::string::npos) collected.erase(close);
    collected.erase(0, start + 1);
    return collected;
  }
  // Only blanks are trimmed at the end; a trailing tab stays.
  collected.erase(collected.find_last_not_of(' ') + 1);
  collected.erase(0, start);
  return collected;
}

console::Number NumberOf(const std::string& collected) {
  const double value = console::NumberValue(collected);
  // Written as a negated comparison so that NaN fails too, and tested before the cast so that no
  // infinity is returned.
  if (!(std::fabs(value) < kSingleOverflow)) console::RaiseFailure(console::kOverflow);
  return static_cast<console::Number>(value);
}

}  // namespace storage
