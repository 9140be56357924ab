// The host's requests to stop (SIGTERM, SIGHUP) as one process-wide flag. Implements:
//  - WatchStopSignals: notes each request and then runs the handler that the back end installed
//    for the signal, which wakes the back end's wait;
//  - StopSignalled: whether a request came, for work that never waits (a read of a test file
//    that does not end) and for back ends that must tell a stop from a break.
#pragma once

namespace host {

// Called once the back end has installed its own handlers. A stop signal that the back end leaves
// to its default action is handed to its handler of the other one; an ignored one stays ignored.
void WatchStopSignals();

bool StopSignalled();

}  // namespace host
