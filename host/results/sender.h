// The background sender: a thread that posts the queue's oldest records to a class server and
// takes out of the queue what the server acknowledged or refused. A failure (no server, a full
// database, too many requests) leaves the queue as it was and is retried after a wait that
// doubles up to a limit. The quiz only adds to the queue and wakes the sender: it never waits for
// the network.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "host/results/answer_queue.h"

namespace results {

// What came back for a request: the HTTP status (0 when no answer came at all) and the body;
// with no answer, why (the connection refused, a certificate not trusted), as the library says.
struct Reply {
  int status = 0;
  std::string body;
  std::string error;
};

// How a batch reaches the server; the HTTP client below, or the tests' own.
class Transport {
 public:
  virtual ~Transport() = default;
  // Posts a batch (JSON) to the server's answers; gives up by itself within a bounded time.
  virtual Reply Post(const std::string& body) = 0;
  // Called from another thread: the request under way, and any later one, give up at once.
  virtual void Cancel() {}
};

// A class server's address from http://HOST:PORT/ or https://HOST:PORT/ (the port 80 or 443
// when it is left out; a path ending in '/' is kept before api/answers). Nothing for another form.
struct ServerAddress {
  bool secure = false;           // https
  std::string host, port, path;  // path ends in '/'
};
std::optional<ServerAddress> ParseServerAddress(const std::string& url);

// Posts with Boost.Beast over one fresh connection a request, each step within `timeout`. Over
// https the server's certificate must chain to one that OpenSSL trusts by default (the system's
// authorities, or the file that SSL_CERT_FILE names) and must name the address's host.
std::unique_ptr<Transport> MakeHttpTransport(const ServerAddress& address,
                                             std::chrono::milliseconds timeout);

struct SenderTiming {
  std::chrono::milliseconds first_retry{500};
  std::chrono::milliseconds longest_retry{30'000};
};

// The server's limits on a batch.
inline constexpr std::size_t kMaxBatchRecords = 500;
inline constexpr std::size_t kMaxBatchBytes = 256 * 1024;

class Sender {
 public:
  // Starts the thread, which sends at once whatever the queue holds.
  Sender(AnswerQueue& queue, std::unique_ptr<Transport> transport, SenderTiming timing = {});
  // Stops at once (see Finish).
  ~Sender();
  Sender(const Sender&) = delete;
  Sender& operator=(const Sender&) = delete;

  // A record was added to the queue.
  void Wake();
  // Sends what is queued without waiting out a retry, for at most `grace`, and stops: what is
  // still queued then is sent by the next program that uses the queue. True when it is empty.
  bool Finish(std::chrono::milliseconds grace);
  // Why the last request failed (the library's reason when no answer came, else the server's
  // status); empty when none has, or the last one succeeded.
  std::string LastFailure() const;

 private:
  void Loop();
  // One request with the oldest records; false when it failed and is to be retried.
  bool SendOnce(bool& drained);

  AnswerQueue& queue_;
  std::unique_ptr<Transport> transport_;
  SenderTiming timing_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::string last_failure_;
  bool woken_ = false, finishing_ = false, stopping_ = false, drained_ = false, done_ = false;
  std::thread thread_;
};

}  // namespace results
