// The seam between the deterministic core and a platform. A back end (window, terminal, headless,
// browser, or the fake host of the tests) implements this interface; the core calls nothing else
// of the platform. Every wait of the core passes through WaitUntil.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "console/cells.h"
#include "console/events.h"

namespace console {

inline constexpr int kScreenWidth = 640;
inline constexpr int kScreenHeight = 480;
using Pixels = std::array<std::uint8_t, kScreenWidth * kScreenHeight>;  // colour numbers 0-15

// Nanoseconds on the host's monotonic clock.
using Nanos = std::int64_t;

// The printer behind the console's printer copy (Ctrl+PrtSc). The core hands it the printed text
// in order, a line at a time: CP866 bytes where '\n' ends a printed line. Each call returns 0, or
// the number of the failure that ends the program (68 when there is no printer, 57 when it cannot
// be written, ...).
class Printer {
 public:
  virtual ~Printer() = default;
  // The copy was switched on; told before its first text. The printer is looked up here.
  virtual int Start() = 0;
  virtual int Print(std::string_view cp866) = 0;
  // The copy was switched off, or the program ends: whatever is held back (a spooler's partial
  // page) goes out now.
  virtual int Flush() = 0;
};

class Host {
 public:
  virtual ~Host() = default;

  // Keys, the break, pause and stop requests and redirected standard input come in here.
  EventQueue& Events() { return events_; }

  // The clock.
  virtual Nanos Now() = 0;
  // The one wait, through which every input arrives: returns once Events().Generation() has moved
  // since the call began (something was pushed) or the deadline has come, whichever is first; a
  // deadline not after Now() pumps the platform's events once. While nothing arrives it sleeps.
  // A back end presents a changed frame here, so the screen is current whenever the core waits or
  // polls, and reads redirected standard input into the queue while Events().WantsInput().
  virtual void WaitUntil(Nanos deadline) = 0;

  // Display. OpenScreen shows the picture (false: it cannot be shown): the 640 x 480 pixels for a
  // back end that shows pixels, the 80 x 30 cells for one that shows characters. CloseScreen gives
  // the display back as it was before. FrameChanged is the change signal, sent after every screen
  // operation that changed a pixel or what a cell holds; both stay valid for the life of the
  // program.
  virtual bool OpenScreen(const Pixels& pixels, const Cells& cells) = 0;
  virtual void CloseScreen() = 0;
  virtual void FrameChanged() = 0;

  // Sound. A tone of the pitch (0: an inaudible pause) sounds from `start` up to `end`; tones are
  // scheduled in order, back to back. SilenceTones cuts off everything from `at` on.
  virtual void ScheduleTone(double pitch_hz, Nanos start, Nanos end) = 0;
  virtual void SilenceTones(Nanos at) = 0;
  // The console's bell; the core calls it once the tones have ended.
  virtual void Bell() = 0;

  // Standard input and output. When input is not the console, keys come from its bytes, which
  // the back end pushes into the event queue from its wait.
  virtual bool InputIsConsole() = 0;
  virtual bool OutputIsConsole() = 0;
  virtual void WriteOutput(std::string_view bytes) = 0;
  virtual void WriteError(std::string_view bytes) = 0;

  // The printer copy's destination; none (null) unless the host was given one.
  Printer* GetPrinter() const { return printer_; }
  void SetPrinter(Printer* printer) { printer_ = printer; }

 private:
  EventQueue events_;
  Printer* printer_ = nullptr;
};

}  // namespace console
