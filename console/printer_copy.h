// The printer copy: while Ctrl+PrtSc has it switched on, the console's text output goes to the
// host's printer as lines of text. Characters and line ends are printed; positions, colours,
// lines and boxes are not. A printer failure ends the program in the step that was writing.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "console/host.h"

namespace console {

class PrinterCopy {
 public:
  explicit PrinterCopy(Host& host) : host_(host) {}
  PrinterCopy(const PrinterCopy&) = delete;
  PrinterCopy& operator=(const PrinterCopy&) = delete;

  // The screen's text output: a character written to a cell, and a line end. A printed line goes
  // to the printer at its end.
  void Character(std::uint8_t byte);
  void LineEnd();
  // Report text that goes to redirected standard output instead of the screen: CR prints
  // nothing, LF ends the line, every other byte is a character.
  void Text(std::string_view text);

  // Holds back the line editor's echo, which rewrites the line from each change on, while the
  // line is edited. When the hold ends (at Enter, or when the program ends during the edit) the
  // line as it then stands is printed once, if the copy is on.
  class LineHold {
   public:
    LineHold(PrinterCopy* copy, const std::string& line);
    ~LineHold() { End(); }
    LineHold(const LineHold&) = delete;
    LineHold& operator=(const LineHold&) = delete;
    void End();

   private:
    PrinterCopy* copy_;
    const std::string& line_;
  };

  // Acts on the switch being turned off since the last look: what was printed goes to the
  // printer at once (a spooler's partial page as its job), not at the next text, which may come
  // much later or never. Called at every step and in every wait for a key, where a break is
  // looked for; a printer failure ends the program there. The switch turned on is noticed at the
  // next text, which starts the printer.
  void NoticeSwitch();

  // From here on (the closing steps, which have no failures of their own) a printer failure
  // only ends the copy.
  void BeginClosing() { closing_ = true; }
  // The program's end: the rest goes to the printer. Returns 0, or the number of a printer
  // failure that the closing steps could not report.
  int Finish();

 private:
  // True when text goes to the printer now. Notices a switch since the last look: switched on,
  // the printer is started; switched off, what was printed goes out.
  bool Printing();
  // Whether the copy is switched on and its printer has not failed.
  bool Wanted() const;
  // The copy ends: the rest of its text goes to the printer, and the page out.
  void Stop();
  void HandOver(bool flush);
  void Fail(int number);

  Host& host_;
  std::string line_;  // the printed line so far
  int holds_ = 0;
  bool started_ = false;  // the copy was on at the last text
  bool broken_ = false;   // a printer failure ended the copy for good
  bool closing_ = false;
  int dropped_ = 0;
};

}  // namespace console
