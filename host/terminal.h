// Terminal back end. Implements:
//  - display: the 80 x 30 grid on the terminal's alternate screen, each cell's glyph as UTF-8 in
//    its colour (24-bit colour), lines as box-drawing characters, one frame written at once;
//  - keys: terminal bytes decoded by TerminalDecoder; SIGINT is Ctrl+Break, SIGTERM and SIGHUP
//    are the host's request to stop;
//  - sound: the terminal's bell for the console bell; tones are not heard;
//  - standard streams: input and output are the console.
#pragma once

#include <memory>

#include "console/host.h"

namespace host {

// A terminal back end, or nothing when standard input or output is no terminal.
std::unique_ptr<console::Host> MakeTerminalHost();

}  // namespace host
