// Headless back end, for scripts and tests. Implements:
//  - display: none; the screen opens and nothing is shown;
//  - keys: the bytes of standard input, pushed into the event queue from the wait; SIGINT is
//    Ctrl+Break, so a script's interrupt ends with the break report and status 0; SIGTERM and
//    SIGHUP are the host's request to stop (the break report, no key prompt); SIGUSR1 is
//    Ctrl+PrtSc, which switches the printer copy.
//    A terminal as standard input gives its keys unechoed as they are typed, Enter as CR, and is
//    given back at every way out;
//  - sound: tones and the bell are silent;
//  - standard streams: neither is the console; the failure report goes to standard output.
#pragma once

#include <memory>

#include "console/host.h"

namespace host {

std::unique_ptr<console::Host> MakeHeadlessHost();

}  // namespace host
