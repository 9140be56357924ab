// A tmux server of its own (a socket name no other test uses) with one pane, for end-to-end
// tests of the terminal back end: start a command in the pane, type bytes into it, resize it,
// read back what it shows (text and colours) and its state.
#pragma once

#include <string>
#include <vector>

#include "tests/support/terminal_screen.h"

namespace testing_support {

class TmuxSession {
 public:
  // Whether tmux can be run here.
  static bool Available();

  TmuxSession(int columns, int rows);
  ~TmuxSession();
  TmuxSession(const TmuxSession&) = delete;
  TmuxSession& operator=(const TmuxSession&) = delete;

  // Runs a shell command line in the pane; false when tmux would not start.
  bool Start(const std::string& command);
  // Sends the bytes as typed.
  void Type(const std::string& bytes);
  void Resize(int columns, int rows);
  // A format of the pane (#{alternate_on}, #{cursor_flag}, #{pane_tty} and the like).
  std::string Query(const std::string& format);
  // What the pane shows, its characters with their colours and attributes.
  TerminalScreen Capture();
  int columns() const { return columns_; }
  int rows() const { return rows_; }

 private:
  std::string Tmux(const std::vector<std::string>& args);

  std::string socket_, config_;
  int columns_, rows_;
};

// Runs a program with its arguments (found on PATH); false when it failed. Its standard output
// goes into `out`.
bool CaptureOutput(const std::vector<std::string>& argv, std::string& out);

// Quotes a word for the shell.
std::string ShellQuote(const std::string& word);

}  // namespace testing_support
