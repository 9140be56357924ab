// Window back end (SDL2). Implements:
//  - display: the 640 x 480 picture in a window that opens at the largest whole scale fitting the
//    desktop and never gets smaller than the picture, scaled by whole numbers with square pixels
//    to the drawable's pixels (sharp on high-density displays), letterboxed; Alt+Enter toggles
//    desktop full screen; the title names the test in use; the icon is a glyph of the console;
//  - keys: SDL key and text events turned into the console's key codes (characters of the active
//    layout, Cyrillic included, as CP866; extended codes for the other keys, F11 included);
//    Ctrl+Pause (Break) is Ctrl+Break, Pause is the pause request; closing the window is a break;
//    SIGINT is Ctrl+Break, SIGTERM and SIGHUP the host's request to stop;
//  - sound: the tone channel's square waves and the bell on the audio device, which is open only
//    while tones are due; without a device the tones are silent and keep their timing;
//  - the one wait: one poll, on the core's thread, of the display connection, the signals,
//    redirected standard input (while the core wants bytes) and the sound's report of a quiet
//    spell, until the deadline; SDL's events are taken before each sleep and after it, so the
//    picture is presented and the desktop answered while input is slow. No other thread touches
//    SDL's event queue, so SDL never sends the window a wake-up of its own;
//  - standard streams: input and output are the console unless redirected; output into a file
//    or a pipe counts as redirected only in a program started from a terminal (one with a
//    controlling terminal), since a desktop logs its programs' output there.
#pragma once

#include <memory>

#include "console/host.h"

namespace host {

// A window back end, or nothing when no display can be opened.
std::unique_ptr<console::Host> MakeWindowHost();

}  // namespace host
