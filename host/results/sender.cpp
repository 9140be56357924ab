// The sender's loop and its HTTP client (Boost.Beast's asynchronous operations on a private
// io_context, so that every step has a deadline and a cancel from another thread ends it; over
// https, Asio's OpenSSL stream, with the certificate checked against the address's host).
#include "host/results/sender.h"

#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <set>
#include <type_traits>

namespace results {

namespace {

namespace beast = boost::beast;
namespace http = beast::http;
namespace net = boost::asio;
namespace ssl = net::ssl;
using tcp = net::ip::tcp;

// A request's error when the end of the program cut it off: no fault of the server's.
constexpr char kCancelled[] = "cancelled";

// The error_code overload makes a host name an ordinary "no" instead of an exception.
bool IsAddressLiteral(const std::string& host) {
  beast::error_code error;
  net::ip::make_address(host, error);
  return !error;
}

// Post runs on the sender's thread while Cancel comes from another one. The mutex guards
// cancelled_ and io_, the only state they share; address, timeout and TLS context stay as the
// constructor left them.
class HttpTransport final : public Transport {
 public:
  HttpTransport(ServerAddress address, std::chrono::milliseconds timeout)
      : address_(std::move(address)), timeout_(timeout) {
    if (!address_.secure) return;
    tls_ = std::make_unique<ssl::context>(ssl::context::tls_client);
    SSL_CTX_set_min_proto_version(tls_->native_handle(), TLS1_2_VERSION);
    // The system's authorities, or those of SSL_CERT_FILE and SSL_CERT_DIR when they are set: a
    // teacher's own certificate is trusted by naming its file there.
    tls_->set_default_verify_paths();
    tls_->set_verify_mode(ssl::verify_peer);
  }

  // Each request gets an io_context of its own, so nothing left over from a request that timed out
  // can run in the next.
  Reply Post(const std::string& body) override {
    net::io_context io;
    {
      // The check and the publishing of io_ share one lock: a Cancel comes either before, and no
      // request starts, or after, and finds the context to stop.
      std::lock_guard<std::mutex> guard(mutex_);
      if (cancelled_) return {0, "", kCancelled};
      io_ = &io;
    }
    Reply reply;
    if (tls_) {
      beast::ssl_stream<beast::tcp_stream> stream(io, *tls_);
      SSL* const session = stream.native_handle();
      // verify_peer alone checks only the certificate's chain; these calls bind it to this host.
      // An address is compared with the certificate's IP entries, and it gets no server name
      // extension because that carries host names only.
      if (IsAddressLiteral(address_.host)) {
        X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(session), address_.host.c_str());
      } else {
        SSL_set_tlsext_host_name(session, address_.host.c_str());
        SSL_set1_host(session, address_.host.c_str());
      }
      Exchange(io, stream, body, reply);
    } else {
      beast::tcp_stream stream(io);
      Exchange(io, stream, body, reply);
    }
    // io_ is cleared under the lock before io goes out of scope, so Cancel cannot reach a
    // destroyed context. A reply that was read in full before the cancel keeps its status and
    // still counts.
    std::lock_guard<std::mutex> guard(mutex_);
    io_ = nullptr;
    if (cancelled_ && reply.status == 0) reply.error = kCancelled;
    return reply;
  }

  // A stop that comes before run_for holds as well: the context stays stopped and run_for returns
  // at once. cancelled_ is not set back, so later requests end at once too.
  void Cancel() override {
    std::lock_guard<std::mutex> guard(mutex_);
    cancelled_ = true;
    if (io_ != nullptr) io_->stop();
  }

 private:
  // Resolves, connects, shakes hands over TLS (a stream of Asio's OpenSSL), writes the request
  // and reads the reply, each step within the timeout; the first error is the reply's.
  template <typename Stream>
  void Exchange(net::io_context& io, Stream& stream, const std::string& body, Reply& reply) {
    // A plain tcp_stream has no async_handshake, so that step must be left out at compile time.
    constexpr bool kSecure = !std::is_same_v<Stream, beast::tcp_stream>;
    tcp::resolver resolver(io);
    // The path ends in '/', so "/" gives "/api/answers" and "/quiz/" gives "/quiz/api/answers". 11
    // means HTTP/1.1.
    http::request<http::string_body> request{http::verb::post, address_.path + "api/answers", 11};
    // Only an IPv6 address has a colon in the host; the Host field needs its brackets back, as in
    // [::1]:8080.
    const bool v6 = address_.host.find(':') != std::string::npos;
    request.set(http::field::host,
                (v6 ? "[" + address_.host + "]" : address_.host) + ":" + address_.port);
    request.set(http::field::content_type, "application/json");
    request.set(http::field::connection, "close");
    request.body() = body;
    request.prepare_payload();
    beast::flat_buffer buffer;
    http::response<http::string_body> response;
    // Stands unless a step reports something else, as when run_for ends while the name is still
    // being looked up.
    reply.error = "no answer within the time allowed";
    const auto failed = [&reply](const char* step, const beast::error_code& error) {
      reply.error = std::string(step) + ": " + error.message();
    };
    auto& socket = beast::get_lowest_layer(stream);
    // The last two steps, shared by both kinds of stream. The handlers hold references to this
    // function's locals, which is sound because they run only inside run_for below.
    const auto send = [&] {
      // Each expires_after replaces the deadline before it, so a slow step does not use up the
      // next one's time.
      socket.expires_after(timeout_);
      http::async_write(stream, request, [&](beast::error_code error, std::size_t) {
        if (error) return failed("sending", error);
        socket.expires_after(timeout_);
        http::async_read(stream, buffer, response, [&](beast::error_code error, std::size_t) {
          if (error) return failed("reading the reply", error);
          // The status is set only once the whole reply is in; until then it stays 0, which the
          // sender takes for no answer.
          reply.status = static_cast<int>(response.result_int());
          reply.body = response.body();
          reply.error.clear();
        });
      });
    };
    // The steps are chained through their handlers: look-up, connection, handshake over https,
    // request, reply. With a timeout of 10 s the whole chain may take 40 s at most.
    resolver.async_resolve(
        address_.host, address_.port,
        [&](beast::error_code error, const tcp::resolver::results_type& found) {
          if (error) return failed("finding the server", error);
          socket.expires_after(timeout_);
          socket.async_connect(found, [&](beast::error_code error, const tcp::endpoint&) {
            if (error) return failed("connecting", error);
            if constexpr (kSecure) {
              socket.expires_after(timeout_);
              stream.async_handshake(ssl::stream_base::client, [&](beast::error_code error) {
                if (error) return failed("the secure connection", error);
                send();
              });
            } else {
              send();
            }
          });
        });
    // The resolver has no deadline of its own: the whole request gets one on the clock.
    io.run_for(timeout_ * 4);
  }

  ServerAddress address_;
  std::chrono::milliseconds timeout_;
  std::unique_ptr<ssl::context> tls_;  // https only
  std::mutex mutex_;
  bool cancelled_ = false;
  net::io_context* io_ = nullptr;
};

}  // namespace

std::optional<ServerAddress> ParseServerAddress(const std::string& url) {
  ServerAddress address;
  std::string rest;
  if (url.rfind("http://", 0) == 0) {
    rest = url.substr(7);
  } else if (url.rfind("https://", 0) == 0) {
    address.secure = true;
    rest = url.substr(8);
  } else {
    return std::nullopt;
  }
  const std::size_t slash = rest.find('/');
  const std::string authority = rest.substr(0, slash);
  address.path = slash == std::string::npos ? "/" : rest.substr(slash);
  if (address.path.back() != '/') address.path += '/';
  std::size_t colon = authority.rfind(':');
  if (!authority.empty() && authority.front() == '[') {
    // [::1]:8080
    const std::size_t close = authority.find(']');
    if (close == std::string::npos) return std::nullopt;
    address.host = authority.substr(1, close - 1);
    // The last colon may lie inside the brackets, as in [::1], so the port's colon is looked for
    // again after them and must follow them directly.
    colon = authority.find(':', close);
    if (colon != std::string::npos && colon != close + 1) return std::nullopt;
  } else {
    address.host = authority.substr(0, colon);
  }
  if (colon == std::string::npos) {
    address.port = address.secure ? "443" : "80";
  } else {
    address.port = authority.substr(colon + 1);
  }
  // The order matters: with only digits, and five at most, std::stoi can neither throw nor
  // overflow. The range 1 to 65535 is checked last.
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
  // Started in the body, when every member that Loop uses has been set up.
  thread_ = std::thread([this] { Loop(); });
}

Sender::~Sender() {
  // After Finish the thread is already joined and nothing is left to do.
  if (!thread_.joinable()) return;
  {
    std::lock_guard<std::mutex> guard(mutex_);
    // Set before the cancel, so that the loop, coming back from the cut-off request, finds it and
    // ends instead of trying again.
    stopping_ = true;
  }
  changed_.notify_all();
  transport_->Cancel();
  thread_.join();
}

void Sender::Wake() {
  {
    std::lock_guard<std::mutex> guard(mutex_);
    // Remembered, so that a record added while a request is under way is not slept over.
    woken_ = true;
    // Not drained any more: a Finish that comes before the thread has woken waits for it.
    drained_ = false;
  }
  changed_.notify_all();
}

// May be called once, as it joins the thread. finishing_ cuts a retry's wait short, and the loop
// then makes a last pass that ends when the queue is empty or a request fails.
bool Sender::Finish(std::chrono::milliseconds grace) {
  std::unique_lock<std::mutex> lock(mutex_);
  finishing_ = true;
  changed_.notify_all();
  // done_ ends the wait after a failed last try, without using up the rest of the grace.
  changed_.wait_for(lock, grace, [this] { return drained_ || done_; });
  stopping_ = true;
  lock.unlock();
  changed_.notify_all();
  transport_->Cancel();
  thread_.join();
  try {
    // Read after the join, when the thread can no longer change the queue.
    return queue_.Size() == 0;
  } catch (const QueueError&) {
    return false;
  }
}

// The records stay in the queue until a reply names them, so a request that fails anywhere on the
// way is repeated with the same ids.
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
  const auto failure = [this](std::string why) {
    std::lock_guard<std::mutex> guard(mutex_);
    last_failure_ = std::move(why);
    return false;
  };
  // Our own cancel is not recorded, so LastFailure keeps the reason of the try before it.
  if (reply.status == 0 && reply.error == kCancelled) return false;
  if (reply.status == 0) return failure(reply.error);
  if (reply.status != 200) return failure("the server answered " + std::to_string(reply.status));
  const std::optional<BatchReply> parsed = ParseReply(reply.body);
  if (!parsed) return failure("the server's reply is not one to answers");
  std::set<std::string> done(parsed->acknowledged.begin(), parsed->acknowledged.end());
  // Refused records leave the queue as well; as the oldest ones they would otherwise come back in
  // every batch.
  for (const auto& refused : parsed->refused) done.insert(refused.first);
  // Only the ids of this batch leave the queue, whatever else the reply names.
  std::set<std::string> sent;
  for (const AnswerRecord& r : batch) {
    if (done.count(r.id) != 0) sent.insert(r.id);
  }
  // Counted as a failure so that the loop waits before the next try; as a success, the same batch
  // would go out again at once, without end.
  if (sent.empty()) return failure("the server's reply names none of the answers sent");
  try {
    queue_.Remove(sent);
  } catch (const QueueError& e) {
    return failure(std::string("the queue: ") + e.what());
  }
  std::lock_guard<std::mutex> guard(mutex_);
  last_failure_.clear();
  return true;
}

std::string Sender::LastFailure() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return last_failure_;
}

// The lock is held except during SendOnce and the waits, so Wake does not have to wait for the
// network.
void Sender::Loop() {
  std::chrono::milliseconds retry = timing_.first_retry;
  std::unique_lock<std::mutex> lock(mutex_);
  while (!stopping_) {
    // Cleared before the queue is read: a record that this pass misses sets it again, and the wait
    // below then returns at once.
    woken_ = false;
    // Taken before the request: if Finish comes while one is under way and it fails, one more try
    // follows, because only a pass begun after Finish is the last.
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
    // Part of the queue has gone, so the next batch follows without a wait.
    if (sent) {
      retry = timing_.first_retry;
      continue;
    }
    // A failure at the end: the rest stays queued for the next program.
    if (finishing) break;
    // A new record does not shorten this wait; only the end of the program does. With the default
    // timing the waits are 500, 1000, 2000, 4000, 8000 and 16000 ms, then 30000 ms each, until a
    // request succeeds.
    changed_.wait_for(lock, retry, [this] { return finishing_ || stopping_; });
    retry = std::min(retry * 2, timing_.longest_retry);
  }
  done_ = true;
  changed_.notify_all();
}

}  // namespace results
