// The printer copy: the printed line, the switch noticed at each step and at the next text, the
// line editor's hold, and printer failures.
#include "console/printer_copy.h"

#include "console/failure.h"

namespace console {

void PrinterCopy::Character(std::uint8_t byte) {
  if (Printing()) line_ += static_cast<char>(byte);
}

void PrinterCopy::LineEnd() {
  if (!Printing()) return;
  line_ += '\n';
  HandOver(false);
}

void PrinterCopy::Text(std::string_view text) {
  for (char c : text) {
    if (c == '\n') {
      LineEnd();
    } else if (c != '\r') {
      Character(static_cast<std::uint8_t>(c));
    }
  }
}

bool PrinterCopy::Printing() {
  if (holds_ > 0) return false;
  const bool on = Wanted();
  if (on == started_) return on;
  if (!on) {
    Stop();
    return false;
  }
  started_ = true;
  Printer* printer = host_.GetPrinter();
  if (printer == nullptr) {
    Fail(kDeviceUnavailable);
    return false;
  }
  if (const int failure = printer->Start()) {
    Fail(failure);
    return false;
  }
  return true;
}

void PrinterCopy::NoticeSwitch() {
  // Also while a line is held: the text before it (its prompt) goes out; the held line is printed
  // at the hold's end only if the copy is on again by then.
  if (started_ && !Wanted()) Stop();
}

bool PrinterCopy::Wanted() const {
  return host_.Events().PrinterCopyOn() && !broken_;
}

void PrinterCopy::Stop() {
  started_ = false;
  HandOver(true);
}

void PrinterCopy::HandOver(bool flush) {
  Printer* printer = host_.GetPrinter();
  if (printer == nullptr) return;
  if (!line_.empty()) {
    const int failure = printer->Print(line_);
    line_.clear();
    if (failure != 0) return Fail(failure);
  }
  if (flush) {
    if (const int failure = printer->Flush()) Fail(failure);
  }
}

void PrinterCopy::Fail(int number) {
  broken_ = true;
  started_ = false;
  line_.clear();
  if (!closing_) RaiseFailure(number);
  if (dropped_ == 0) dropped_ = number;
}

int PrinterCopy::Finish() {
  closing_ = true;
  if ((started_ || !line_.empty()) && Printing()) Stop();
  return dropped_;
}

PrinterCopy::LineHold::LineHold(PrinterCopy* copy, const std::string& line)
    : copy_(copy), line_(line) {
  if (copy_ != nullptr) ++copy_->holds_;
}

void PrinterCopy::LineHold::End() {
  if (copy_ == nullptr) return;
  PrinterCopy& copy = *copy_;
  copy_ = nullptr;
  --copy.holds_;
  // No printer is called here (the hold may end while the program is ending): the line waits
  // in the printed line for the next line end, or for Finish.
  if (copy.holds_ == 0 && copy.Wanted()) {
    copy.line_ += line_;
  }
}

}  // namespace console
