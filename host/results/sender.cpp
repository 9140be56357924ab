// The sender's loop and its HTTP client (Boost.Beast's asynchronous operations on a private
// io_context, so that every step has a deadline and a cancel from another thread ends it).
#include "host/results/sender.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <set>

namespace results {

namespace {

namespace beast = boost::beast;
namespace http = beast::http;
namespace net = boost::asio;
using tcp = net::ip::tcp;

class HttpTransport final : public Transport {
 public:
  HttpTransport(ServerAddress address, std::chrono::milliseconds timeout)
      : address_(std::move(address)), timeout_(timeout) {}

  Reply Post(const std::string& body) override {
    net::io_context io;
    {
      std::lock_guard<std::mutex> guard(mutex_);
      if (cancelled_) return {};
      io_ = &io;
    }
    tcp::resolver resolver(io);
    beast::tcp_stream stream(io);
    http::request<http::string_body> request{http::verb::post, address_.path + "api/answers", 11};
    const bool v6 = address_.host.find(':') != std::string::npos;
    request.set(http::field::host,
                (v6 ? "[" + address_.host + "]" : address_.host) + ":" + address_.port);
    request.set(http::field::content_type, "application/json");
    request.set(http::field::connection, "close");
    request.body() = body;
    request.prepare_payload();
    beast::flat_buffer buffer;
    http::response<http::string_body> response;
    Reply reply;
    resolver.async_resolve(
        address_.host, address_.port,
        [&](beast::error_code error, const tcp::resolver::results_type& found) {
          if (error) return;
          stream.expires_after(timeout_);
          stream.async_connect(found, [&](beast::error_code error, const tcp::endpoint&) {
            if (error) return;
            stream.expires_after(timeout_);
            http::async_write(stream, request, [&](beast::error_code error, std::size_t) {
              if (error) return;
              stream.expires_after(timeout_);
              http::async_read(stream, buffer, response, [&](beast::error_code error, std::size_t) {
                if (error) return;
                reply.status = static_cast<int>(response.result_int());
                reply.body = response.body();
              });
            });
          });
        });
    // The resolver has no deadline of its own: the whole request gets one on the clock.
    io.run_for(timeout_ * 4);
    std::lock_guard<std::mutex> guard(mutex_);
    io_ = nullptr;
    return reply;
  }

  void Cancel() override {
    std::lock_guard<std::mutex> guard(mutex_);
    cancelled_ = true;
    if (io_ != nullptr) io_->stop();
  }

 private:
  ServerAddress address_;
  std::chrono::milliseconds timeout_;
  std::mutex mutex_;
  bool cancelled_ = false;
  net::io_context* io_ = nullptr;
};

}  // namespace

std::optional<ServerAddress> ParseServerAddress(const std::string& url) {
  constexpr std::string_view kScheme = "http://";
  if (url.compare(0, kScheme.size(), kScheme) != 0) return std::nullopt;
  const std::string rest = url.substr(kScheme.size());
  const std::size_t slash = rest.find('/');
  const std::string authority = rest.substr(0, slash);
  ServerAddress address;
  address.path = slash == std::string::npos ? "/" : rest.substr(slash);
  if (address.path.back() != '/') address.path += '/';
  std::size_t colon = authority.rfind(':');
  if (!authority.empty() && authority.front() == '[') {
    // [::1]:8080
    const std::size_t close = authority.find(']');
    if (close == std::string::npos) return std::nullopt;
    address.host = authority.substr(1, close - 1);
    colon = authority.find(':', close);
    if (colon != std::string::npos && colon != close + 1) return std::nullopt;
  } else {
    address.host = authority.substr(0, colon);
  }
  address.port = colon == std::string::npos ? "80" : authority.substr(colon + 1);
  if (address.host.empty() || address.port.empty() ||
      address.port.find_first_not_of("0123456789") != std::string::npos ||
      address.port.size() > 5 || std::stoi(address.port) == 0 || std::stoi(address.port) > 65535) {
    return std::nullopt;
  }
  return address;
}

std::unique_ptr<Transport> MakeHttpTransport(const ServerAddress& address,
                                             std::chrono::milliseconds timeout) {
  return std::make_unique<HttpTransport>(address, timeout);
}

Sender::Sender(AnswerQueue& queue, std::unique_ptr<Transport> transport, SenderTiming timing)
    : queue_(queue), transport_(std::move(transport)), timing_(timing) {
  thread_ = std::thread([this] { Loop(); });
}

Sender::~Sender() {
  if (!thread_.joinable()) return;
  {
    std::lock_guard<std::mutex> guard(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  transport_->Cancel();
  thread_.join();
}

void Sender::Wake() {
  {
    std::lock_guard<std::mutex> guard(mutex_);
    woken_ = true;
    // Not drained any more: a Finish that comes before the thread has woken waits for it.
    drained_ = false;
  }
  changed_.notify_all();
}

bool Sender::Finish(std::chrono::milliseconds grace) {
  std::unique_lock<std::mutex> lock(mutex_);
  finishing_ = true;
  changed_.notify_all();
  changed_.wait_for(lock, grace, [this] { return drained_ || done_; });
  stopping_ = true;
  lock.unlock();
  changed_.notify_all();
  transport_->Cancel();
  thread_.join();
  try {
    return queue_.Size() == 0;
  } catch (const QueueError&) {
    return false;
  }
}

bool Sender::SendOnce(bool& drained) {
  std::vector<AnswerRecord> batch;
  try {
    batch = queue_.Oldest(kMaxBatchRecords, kMaxBatchBytes - 64);
  } catch (const QueueError&) {
    return false;
  }
  drained = batch.empty();
  if (drained) return true;
  const Reply reply = transport_->Post(BatchToJson(batch));
  if (reply.status != 200) return false;
  const std::optional<BatchReply> parsed = ParseReply(reply.body);
  if (!parsed) return false;
  std::set<std::string> done(parsed->acknowledged.begin(), parsed->acknowledged.end());
  for (const auto& refused : parsed->refused) done.insert(refused.first);
  // Only the ids of this batch leave the queue, whatever else the reply names.
  std::set<std::string> sent;
  for (const AnswerRecord& r : batch) {
    if (done.count(r.id) != 0) sent.insert(r.id);
  }
  if (sent.empty()) return false;
  try {
    queue_.Remove(sent);
  } catch (const QueueError&) {
    return false;
  }
  return true;
}

void Sender::Loop() {
  std::chrono::milliseconds retry = timing_.first_retry;
  std::unique_lock<std::mutex> lock(mutex_);
  while (!stopping_) {
    woken_ = false;
    const bool finishing = finishing_;
    lock.unlock();
    bool drained = false;
    const bool sent = SendOnce(drained);
    lock.lock();
    if (stopping_) break;
    if (sent && drained) {
      drained_ = true;
      changed_.notify_all();
      if (finishing) break;
      changed_.wait(lock, [this] { return woken_ || finishing_ || stopping_; });
      drained_ = false;
      retry = timing_.first_retry;
      continue;
    }
    if (sent) {
      retry = timing_.first_retry;
      continue;
    }
    // A failure at the end: the rest stays queued for the next program.
    if (finishing) break;
    changed_.wait_for(lock, retry, [this] { return finishing_ || stopping_; });
    retry = std::min(retry * 2, timing_.longest_retry);
  }
  done_ = true;
  changed_.notify_all();
}

}  // namespace results
