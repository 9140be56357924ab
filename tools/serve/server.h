// The class server: HTTP (Boost.Beast on Asio, TLS through OpenSSL when given a certificate) for
// the learners' page, their answers and the teacher's dashboard, on a small fixed pool of
// threads, with the database's work on a pool of its own.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tools/serve/store/answer_store.h"

namespace serve {

struct ServerOptions {
  std::string host;                 // the address to listen on; empty for all (IPv6 and IPv4)
  std::uint16_t port = 8080;        // 0 for any free port
  std::filesystem::path folder;     // the class's tests
  std::filesystem::path page;       // the page's own files; empty for none
  std::string cert_file, key_file;  // both for https
  std::string token;                // the teacher's
  double rate = 20;                 // requests a second per address (0: no limit)
  double burst = 600;               // at once
  int io_threads = 2;
  int store_threads = 2;
};

// The request limits.
inline constexpr std::size_t kMaxBody = 256 * 1024;
inline constexpr std::size_t kMaxHeader = 8 * 1024;
inline constexpr std::size_t kMaxRecords = 500;

// Holds SIGINT and SIGTERM back in the calling thread (and the threads it starts) until
// RunUntilSignalled takes them.
void BlockStopSignals();

class Server {
 public:
  // Binds at once (std::system_error when it cannot); serves once started.
  Server(ServerOptions options, AnswerStore& store);
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  std::uint16_t Port() const;
  bool Tls() const;

  // Serves on the pool's threads until Stop.
  void Start();
  // Stops accepting, ends the live streams and idle connections, lets the requests in flight
  // finish, and returns once all threads have ended; every answer acknowledged is then stored.
  void Stop();
  // Serves until SIGINT or SIGTERM, then stops as Stop does. A program that prints its address
  // before this blocks both first (BlockStopSignals), so that a stop asked for at once still
  // ends it cleanly.
  void RunUntilSignalled();

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace serve
