// quiz-serve run as a process of its own by the fault tests: started on 127.0.0.1 at a free port,
// its port and token read from what it prints, and ended by a signal.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace serve_test {

class ServeProcess {
 public:
  // Starts quiz-serve with `--listen 127.0.0.1:0 --rate 0` and the arguments; with a file size
  // limit (RLIMIT_FSIZE, SIGXFSZ ignored) its database cannot grow past that many bytes; with
  // CPUs it runs on those only (as taskset does); its standard output a pipe, or with `terminal`
  // a pseudo-terminal's.
  explicit ServeProcess(const std::vector<std::string>& arguments,
                        std::uint64_t file_size_limit = 0, const std::vector<int>& cpus = {},
                        bool terminal = false);
  pid_t pid() const { return pid_; }
  ~ServeProcess();
  ServeProcess(const ServeProcess&) = delete;
  ServeProcess& operator=(const ServeProcess&) = delete;

  unsigned short port() const { return port_; }
  const std::string& token() const { return token_; }
  void Signal(int signal);
  // Its exit status, waiting up to 20 s (then it is killed and the result is -1); -2 for a
  // signal that ended it.
  int Wait();
  const std::string& output() const { return output_; }

 private:
  void ReadOutput(int timeout_ms);
  pid_t pid_ = -1;
  int out_ = -1;
  unsigned short port_ = 0;
  std::string token_, output_;
};

}  // namespace serve_test
