// The console as the quiz sees it: screen, keyboard, tones and the random source, over one host.
#pragma once

#include "console/host.h"
#include "console/keyboard.h"
#include "console/numbers.h"
#include "console/printer_copy.h"
#include "console/screen.h"
#include "console/tones.h"

namespace console {

// Builds the parts over one borrowed host and ties them together: tones check for a break through
// the keyboard, and the screen gets the printer copy and a bell callback.
class Console {
 public:
  explicit Console(Host& host)
      : host_(host),
        screen_(host),
        tones_(host, [this] { keyboard_.CheckBreak(); }),
        keyboard_(host, screen_),
        printer_copy_(host) {
    screen_.SetPrinterCopy(&printer_copy_);
    // The tone channel goes idle before the host's bell is called.
    screen_.SetBell([this] {
      tones_.WaitIdle();
      host_.Bell();
    });
  }
  // The callbacks capture this, so a copied one would still act on the original object.
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  Host& host() { return host_; }
  Screen& screen() { return screen_; }
  ToneChannel& tones() { return tones_; }
  Keyboard& keyboard() { return keyboard_; }
  RandomSource& random() { return random_; }
  PrinterCopy& printer_copy() { return printer_copy_; }

 private:
  Host& host_;
  Screen screen_;
  // Built before keyboard_, so its break callback must not run during construction.
  ToneChannel tones_;
  Keyboard keyboard_;
  RandomSource random_;
  PrinterCopy printer_copy_;
};

}  // namespace console
