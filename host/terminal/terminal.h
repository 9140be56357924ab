// Terminal back end. Implements:
//  - display: the 80 x 30 cells on the terminal's alternate screen, centred, from the screen
//    model's cells (terminal_render.h): diffed frames in synchronized output, colours as the
//    terminal takes them, a notice while the terminal is smaller than 80 x 30, a full redraw
//    after a resize or a stop; drawn on standard output, or on /dev/tty when that is redirected;
//  - keys: the terminal's bytes in raw mode and keypad-transmit mode, decoded by TerminalDecoder
//    with the sequences its terminfo entry names (and the keyboard protocol where the terminal
//    has it, for Pause and Ctrl+Pause); Ctrl+C and Ctrl+Z are keys. With standard input
//    redirected, its bytes are the keys;
//  - signals: SIGINT is Ctrl+Break; SIGTERM and SIGHUP end the program; SIGTSTP gives the
//    terminal back and stops, SIGCONT takes it again; crash signals restore it (tty_guard.h);
//  - sound: the terminal's bell for the console bell; tones are not heard;
//  - standard streams: input is the console when it is the terminal; output when it is one.
#pragma once

#include <memory>
#include <string>

#include "console/host.h"

namespace host {

// A terminal back end, or nothing (with the reason in `problem`) when the terminal cannot show
// the picture: TERM unset or dumb, no cursor addressing, or no terminal to draw on.
std::unique_ptr<console::Host> MakeTerminalHost(std::string& problem);

}  // namespace host
