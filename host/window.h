// Window back end (SDL2). Implements:
//  - display: the 640 x 480 picture in a window, scaled by whole numbers with square pixels;
//  - keys: SDL key and text events turned into the console's key codes (characters of the active
//    layout, Cyrillic included, as CP866; extended codes for the other keys); Ctrl+Pause (Break)
//    is Ctrl+Break, Pause is the pause request; closing the window is a break; SIGTERM is the
//    host's request to stop;
//  - sound: the tone channel's square waves and the bell on the audio device;
//  - standard streams: input and output are the console unless redirected.
#pragma once

#include <memory>

#include "console/host.h"

namespace host {

// A window back end, or nothing when no display can be opened.
std::unique_ptr<console::Host> MakeWindowHost();

}  // namespace host
