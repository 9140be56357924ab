// Built programs run by the tests as processes of their own: the start with chosen standard
// streams, directory and environment, the bounded wait for the end, and the files read and
// written around them.
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace testing_support {

// The file's bytes; empty when it cannot be read.
std::string ReadFile(const std::filesystem::path& path);
void WriteFile(const std::filesystem::path& path, const std::string& bytes);

// A program's end: its exit status and what it wrote.
struct Ended {
  int status = -1;  // the exit status; -1 when the program did not exit by itself
  std::string out, err;
  std::chrono::steady_clock::duration took{};
};

// How a program is started. The descriptors become its standard input, output and error (a
// negative one is left closed); this process closes its own copies once the program is started.
struct Start {
  std::vector<std::string> argv;                        // the program's path first
  std::optional<std::vector<std::string>> environment;  // this process's own when absent
  std::string directory;                                // to start in
  int directory_fd = -1;  // a descriptor to start in, in place of `directory`
  int input = -1, output = -1, error = -1;
};

// Opens a file for a program's output, emptied, closed on exec in this process; -1 on failure.
int OpenOutput(const std::filesystem::path& path);

// Starts the program with the signal dispositions a shell would give it, whatever the test runner
// set, and an alarm that ends it if it hangs; its process id, or -1.
pid_t StartProgram(const Start& start);

// Whether the process has a handler for the signal, from the mask of caught signals that Linux
// shows in /proc/PID/status; true where that cannot be read.
bool Catches(pid_t pid, int signal);

// Whether the process ignores the signal (the SigIgn mask of /proc/PID/status): a signal sent
// to it then is dropped at once.
bool Ignores(pid_t pid, int signal);

// Whether the process sleeps in its wait with no deadline near: in poll with a timeout over a
// minute, or none (as /proc/PID/syscall shows it; ppoll's timeout cannot be read there, and
// counts as far). It is then waiting for a key or for input, with nothing else due.
bool AwaitsInput(pid_t pid);

// Whether one of the process's descriptors is open on a file whose path ends with `name`.
bool HasOpen(pid_t pid, const std::string& name);

// Waits for the program's end (testing_support::WaitFor), at most 10 s from `started` (then it
// is killed, and that is told on standard error). When `signal_when` is given, `signal` goes to the
// program once `signal_when()` holds and the program catches it; `signalled_at`, when given, is set
// to when it went. The exit status, or -1 when the program did not exit by itself.
int WaitForProgram(pid_t pid, std::chrono::steady_clock::time_point started,
                   const std::function<bool()>& signal_when = {}, int signal = SIGTERM,
                   std::chrono::steady_clock::time_point* signalled_at = nullptr);

// Runs the program to its end with standard input from /dev/null and its output and error caught
// in two files of `scratch` (removed again); `start`'s streams are set here. Status -1 when it
// could not be started or did not exit by itself.
Ended RunToEnd(Start start, const std::filesystem::path& scratch);

// The names of the entries of a directory.
std::set<std::string> EntriesOf(const std::filesystem::path& dir);

}  // namespace testing_support
