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

// What came back for a request: the HTTP status (0 when no answer came at all) and the body.
struct Reply {
  int status = 0;
  std::string body;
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

// A class server's address from http://HOST:PORT/ (the port 80 when it is left out; a path
// ending in '/' is kept before api/answers). Nothing for another form.
struct ServerAddress {
  std::string host, port, path;  // path ends in '/'
};
std::optional<ServerAddress> ParseServerAddress(const std::string& url);

// Posts with Boost.Beast over one fresh connection a request, each step within `timeout`.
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

 private:
  void Loop();
  // One request with the oldest records; false when it failed and is to be retried.
  bool SendOnce(bool& drained);

  AnswerQueue& queue_;
  std::unique_ptr<Transport> transport_;
  SenderTiming timing_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool woken_ = false, finishing_ = false, stopping_ = false, drained_ = false, done_ = false;
  std::thread thread_;
};

}  // namespace results
