// A PostgreSQL server of the tests' own: Debian's binaries, initdb and pg_ctl in a temporary
// folder (as `nobody` when run as root, since postgres refuses root), listening on 127.0.0.1 at a
// free port only, stopped and removed at the end.
#pragma once

#include <string>

namespace serve_test {

class PostgresServer {
 public:
  // The one server of this process, started on first use; Available() says whether it runs.
  static PostgresServer& Shared();

  bool Available() const { return running_; }
  // Why the server is not there: the binaries are missing, or what failed.
  const std::string& Missing() const { return missing_; }
  // Whether the binaries were found at all (a failure to start them is a fault, not a skip).
  bool Installed() const { return !bin_.empty(); }

  // A fresh, empty database's URL.
  std::string NewDatabase();
  std::string Uri(const std::string& database) const;

  // pg_ctl restart, stop and start, each waiting until it is done.
  void Restart();
  void Stop();
  void Start();

  ~PostgresServer();
  PostgresServer(const PostgresServer&) = delete;
  PostgresServer& operator=(const PostgresServer&) = delete;

 private:
  PostgresServer();
  void Watch();
  // Runs a server binary with its arguments (as the server's user); its exit status.
  int Run(const std::string& arguments);

  std::string bin_, folder_, as_user_;
  int port_ = 0;
  int databases_ = 0;
  bool running_ = false;
  std::string missing_;
};

}  // namespace serve_test
