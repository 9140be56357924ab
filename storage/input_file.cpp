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
  bool stops[3][256] = {};
  constexpr StopTable() {
    for (auto& mode : stops) mode[0x00] = mode[0x1A] = true;
    for (int mode : {0, 1}) stops[mode][0x0D] = stops[mode][0x0A] = stops[mode][0x2C] = true;
    stops[1][0x20] = true;  // the blank ends a number field
    stops[2][0x22] = true;  // the closing quote
  }
};
constexpr StopTable kStops;

}  // namespace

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

void InputFile::FinishLine() {
  const int byte = Next();
  if (byte != '\n' && byte != kEnd) GiveBack(byte);
}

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

std::string InputFile::CollectField(bool number, std::size_t room) {
  const std::size_t limit = std::min(kMaxFieldLength, room);
  std::string field;
  const auto collect = [&](int byte) {
    if (field.size() >= limit) {
      console::RaiseFailure(field.size() >= kMaxFieldLength ? console::kIllegalFunctionCall
                                                            : console::kOutOfStringSpace);
    }
    field += static_cast<char>(byte);
  };
  // The field ends at the byte just given (or at the end of the data).
  const auto stop_here = [&](int byte) { span_.stop = byte == kEnd ? end_offset_ : LastOffset(); };

  int byte;
  do byte = Next();
  while (byte == ' ');
  span_.begin = byte == kEnd ? end_offset_ : LastOffset();
  if (byte == kEnd) console::RaiseFailure(console::kInputPastEndOfFile);

  if (!number && byte == '"') {
    // Quoted: everything up to the closing quote, line ends and commas included.
    collect(byte);
    for (byte = Next(); byte != kEnd && byte != '"'; byte = Next()) {
      collect(byte);
      AppendRun(field, kQuoted, limit);
    }
    stop_here(byte);
    FinishField();
    span_.end = NextOffset();
    return field;
  }

  bool after_lf = false;
  for (;; byte = Next()) {
    switch (byte) {
      case kEnd:
        stop_here(byte);
        span_.end = end_offset_;
        return field;
      case '\r':
        if (after_lf) {
          after_lf = false;  // LF CR is one line end that does not end the field
          continue;
        }
        stop_here(byte);
        FinishLine();
        span_.end = NextOffset();
        return field;
      case '\n':
        if (number) collect(byte);
        after_lf = true;
        continue;
      case ',':
        stop_here(byte);
        span_.end = NextOffset();
        return field;
      case ' ':
        if (number) {
          stop_here(byte);
          FinishField();
          span_.end = NextOffset();
          return field;
        }
        break;
      default:
        break;
    }
    collect(byte);
    after_lf = false;
    AppendRun(field, number ? kNumber : kText, limit);
  }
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
    if (close != std::string::npos) collected.erase(close);
    collected.erase(0, start + 1);
    return collected;
  }
  collected.erase(collected.find_last_not_of(' ') + 1);
  collected.erase(0, start);
  return collected;
}

console::Number NumberOf(const std::string& collected) {
  const double value = console::NumberValue(collected);
  if (!(std::fabs(value) < kSingleOverflow)) console::RaiseFailure(console::kOverflow);
  return static_cast<console::Number>(value);
}

}  // namespace storage
