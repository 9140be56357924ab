// The class server's connections: a session per connection on its own strand reads one request
// at a time with Beast's parser (its header and body limits set), answers it, and either reads
// the next or becomes a live stream. Work on the database runs on the store's pool, never on the
// I/O threads; the session holds the I/O context's work while it waits, so a stop lets it finish.
#include "tools/serve/server.h"

#include <openssl/ssl.h>
#include <csignal>

#include <atomic>
#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <deque>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <sstream>
#include <thread>
#include <variant>

#include "tools/serve/dashboard.h"
#include "tools/serve/files.h"
#include "tools/serve/group_commit.h"
#include "tools/serve/rate_limit.h"
#include "tools/serve/store/class_summary.h"
#include "tools/serve/token.h"

namespace serve {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace ssl = net::ssl;
using tcp = net::ip::tcp;
using Request = http::request<http::string_body>;
using Response = http::response<http::string_body>;
using namespace std::chrono_literals;

namespace {

// Bounds the TLS handshake and the wait for each request, which includes the idle time between two
// requests of a kept-alive connection.
constexpr auto kReadTimeout = 30s;
constexpr auto kPingEvery = 15s;
// A live stream that falls this far behind is ended; its script reconnects and starts afresh.
constexpr std::size_t kMaxQueuedEvents = 20000;

// Reads the whole file into memory, byte for byte; a file that cannot be opened gives an empty
// string, not an error.
std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Nothing is copied: the view lasts only as long as the request or header it was taken from.
std::string_view View(beast::string_view text) {
  return {text.data(), text.size()};
}

// Building the object with the JSON library escapes quotes and control characters in the message.
std::string JsonError(const std::string& message) {
  return nlohmann::json{{"error", message}}.dump();
}

// The value of one cookie of a Cookie header ("a=1; b=2").
std::string CookieValue(std::string_view header, std::string_view name) {
  // For the header "a=1; b=2" and the name "b", the first round takes "a=1", finds no match and
  // cuts the header to " b=2"; the second drops the space and returns "2". The whole name must
  // match, and the first match wins.
  while (!header.empty()) {
    const std::size_t semicolon = header.find(';');
    std::string_view pair = header.substr(0, semicolon);
    while (!pair.empty() && pair.front() == ' ') pair.remove_prefix(1);
    const std::size_t eq = pair.find('=');
    if (eq != std::string_view::npos && pair.substr(0, eq) == name) {
      return std::string(pair.substr(eq + 1));
    }
    if (semicolon == std::string_view::npos) break;
    header.remove_prefix(semicolon + 1);
  }
  // A missing cookie and one with no value both come out as an empty string.
  return {};
}

// Filled once when the session is built: the address is the key of the rate limit, and `tls`
// decides the cookie's Secure flag and the scheme expected in an Origin header.
struct Peer {
  std::string address;
  bool tls = false;
};

// What a request comes to: an answer now, one made on the store's pool, or a live stream.
using StoreJob = std::function<Response()>;
// A batch of answers for the group commit, with the refusals to tell beside the acknowledgement.
struct KeepJob {
  // Shared because the commit's callback still needs the batch after KeepAnswers has returned, to
  // list the ids and publish the records.
  std::shared_ptr<results::ParsedBatch> batch;
};
// Carries no data: OnRead starts a live stream when the outcome is none of the other three kinds.
struct Events {};
using Outcome = std::variant<Response, StoreJob, KeepJob, Events>;

}  // namespace

// Lets the server hold plain and TLS sessions in the same sets. Shutdown and Push are called from
// outside the session's strand, so an implementation has to move the work onto it.
class SessionBase {
 public:
  virtual ~SessionBase() = default;
  virtual void Shutdown() = 0;
  virtual void Push(std::shared_ptr<const std::string> message) = 0;
};

struct Server::Impl {
  // Before the I/O context and the store's pool: the handlers they still hold when they go are
  // destroyed with them, and a session's end takes itself out of these sets.
  std::mutex sessions_mutex;
  // Weak pointers, so that being listed does not keep a session alive. Ordering by owner keeps an
  // entry's place in the set stable after its session has expired.
  std::set<std::weak_ptr<SessionBase>, std::owner_less<std::weak_ptr<SessionBase>>> sessions;
  std::set<std::weak_ptr<SessionBase>, std::owner_less<std::weak_ptr<SessionBase>>> streams;

  // Declared before the I/O context and the pool because their initialisers read the thread counts
  // from it, and members are built in the order of declaration.
  ServerOptions options;
  AnswerStore& store;
  net::io_context ioc;
  // Empty means plain HTTP: Accept picks the session type by it.
  std::optional<ssl::context> tls;
  // The accept handlers hold references to the elements, so the vector must not change once Start
  // has run; Listen fills it in the constructor.
  std::vector<tcp::acceptor> acceptors;
  net::thread_pool store_pool;
  GroupCommit commits;
  std::vector<std::thread> threads;
  RateLimit limit;
  std::string cookie_name;
  std::uint16_t port = 0;

  // Written and read under `sessions_mutex`, so that Adopt and BeginStop agree on which of them
  // shuts a new session down.
  bool stopping = false;
  // True while there are threads to join; the destructor and Stop do nothing without it.
  bool started = false;

  Impl(ServerOptions o, AnswerStore& s)
      : options(std::move(o)),
        store(s),
        ioc(options.io_threads),
        store_pool(static_cast<std::size_t>(options.store_threads)),
        commits(store),
        limit(options.rate, options.burst) {}

  void Listen();
  void Accept(tcp::acceptor& acceptor);
  void Adopt(const std::shared_ptr<SessionBase>& session);
  void Forget(SessionBase* session);
  void Subscribe(const std::shared_ptr<SessionBase>& session);
  void Publish(const std::vector<results::AnswerRecord>& records);
  void BeginStop();
  void Join();

  Outcome Handle(Request& request, const Peer& peer);
  Outcome Teacher(Request& request, const Peer& peer, std::string_view path,
                  std::string_view query);
  Response Static(const Request& request, std::string_view path);
  Response AnswersPost(const Request& request);
  bool Authorized(const Request& request, std::string_view query) const;
  std::string Sections(Language language);
};

namespace {

// Builds the answer from the request's version, keep-alive and method alone, which is why the
// reduced copy made by Shape serves as well as the real request.
Response Reply(const Request& request, http::status status, std::string_view type,
               std::string body) {
  Response response{status, request.version()};
  response.set(http::field::content_type, beast::string_view(type.data(), type.size()));
  response.set("X-Content-Type-Options", "nosniff");
  // The teacher's address holds the token: no page passes it on.
  response.set("Referrer-Policy", "no-referrer");
  response.keep_alive(request.keep_alive());
  response.body() = std::move(body);
  response.prepare_payload();
  // A HEAD answer carries the length a GET would have, without the body: a page of 120 bytes gives
  // Content-Length 120 and nothing after the header.
  if (request.method() == http::verb::head) {
    const std::size_t length = response.body().size();
    response.body().clear();
    response.content_length(length);
  }
  return response;
}

Response Text(const Request& request, http::status status, std::string message) {
  return Reply(request, status, "text/plain; charset=utf-8", std::move(message) + "\n");
}

Response Json(const Request& request, http::status status, std::string body) {
  Response response = Reply(request, status, "application/json", std::move(body));
  response.set(http::field::cache_control, "no-store");
  return response;
}

// What an answer made later needs of its request: the version, keep-alive and the method.
Request Shape(const Request& request) {
  // Header fields, target and body stay behind, so a job must capture whatever else it needs
  // (language, test name, separator) before it is queued.
  Request copy;
  copy.version(request.version());
  copy.keep_alive(request.keep_alive());
  copy.method(request.method());
  return copy;
}

// The policy admits scripts, styles, images and connections from the server's own origin only, so
// inline scripts and styles do not run. Framing is refused twice, by the policy and by the older
// X-Frame-Options.
void DashboardHeaders(Response& response) {
  response.set("Content-Security-Policy",
               "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self'; "
               "connect-src 'self'; form-action 'self'; base-uri 'none'; frame-ancestors 'none'");
  response.set(http::field::x_frame_options, "DENY");
  response.set(http::field::cache_control, "no-store");
  // The page's language follows Accept-Language and access follows the cookie, so a cache must not
  // reuse one browser's answer for another.
  response.set(http::field::vary, "Accept-Language, Cookie");
}

// Every stream type but the plain TCP one counts as TLS; Accept creates just these two kinds.
template <class Stream>
constexpr bool kIsTls = !std::is_same_v<Stream, beast::tcp_stream>;

// One connection, from Begin through rounds of Read, OnRead and Send until Close or BeginEvents.
// Each pending handler holds a shared pointer to the session, which therefore lives until its last
// operation ends. The flags and the queue have no lock: once begun, the session touches them only
// on its strand, and work done on other threads posts its result back there.
template <class Stream>
class Session : public SessionBase, public std::enable_shared_from_this<Session<Stream>> {
 public:
  // The extra arguments go to the stream's constructor: the TLS context for an encrypted stream,
  // none for a plain one.
  template <class... Args>
  Session(Server::Impl& server, tcp::socket&& socket, Args&&... args)
      : server_(server),
        stream_(std::move(socket), std::forward<Args>(args)...),
        ping_(stream_.get_executor()) {
    beast::error_code error;
    net::ip::address address =
        beast::get_lowest_layer(stream_).socket().remote_endpoint(error).address();
    // A listener for both IP versions reports an IPv4 client in the mapped IPv6 form. Unwrapping
    // it gives the plain IPv4 text, so a client has the same rate-limit key whichever way the
    // server listens.
    if (address.is_v6() && address.to_v6().is_v4_mapped()) {
      address = net::ip::make_address_v4(net::ip::v4_mapped, address.to_v6());
    }
    peer_.address = address.to_string();
    peer_.tls = kIsTls<Stream>;
  }
  // Forget locks `sessions_mutex`, so the last shared pointer to a session must never be dropped
  // while that mutex is held, or the thread would lock it twice.
  ~Session() override { server_.Forget(this); }

  void Begin() {
    // Kept apart from the constructor because shared_from_this works only once a shared pointer
    // owns the session.
    net::dispatch(stream_.get_executor(), [self = this->shared_from_this()] {
      if constexpr (kIsTls<Stream>) {
        beast::get_lowest_layer(self->stream_).expires_after(kReadTimeout);
        self->stream_.async_handshake(ssl::stream_base::server, [self](beast::error_code error) {
          if (error) return self->Close();
          self->Read();
        });
      } else {
        self->Read();
      }
    });
  }

  // An idle connection closes at once. One that is working on a request finishes first: Send then
  // turns keep-alive off and closes after the write. A live stream has no end of its own and
  // counts as busy, hence the separate test of `events_`.
  void Shutdown() override {
    net::post(stream_.get_executor(), [self = this->shared_from_this()] {
      self->closing_ = true;
      if (!self->busy_ || self->events_) self->Close();
    });
  }

  // Messages may arrive before the opening state is ready; they wait in the queue, since
  // WriteEvents sends nothing until `ready_` is set.
  void Push(std::shared_ptr<const std::string> message) override {
    net::post(stream_.get_executor(), [self = this->shared_from_this(), message] {
      if (self->closed_) return;
      if (self->queue_.size() >= kMaxQueuedEvents) return self->Close();
      self->queue_.push_back(message);
      self->WriteEvents();
    });
  }

 private:
  void Read() {
    // From here until OnRead the session only waits for the client, so a stop may cut it off.
    busy_ = false;
    // Catches a stop that came while the last answer was being written.
    if (closing_) return Close();
    // A parser serves one message, so each request gets a new one with its limits set again.
    // `buffer_` is kept, because it may already hold the first bytes of the next request.
    parser_.emplace();
    parser_->header_limit(kMaxHeader);
    parser_->body_limit(kMaxBody);
    beast::get_lowest_layer(stream_).expires_after(kReadTimeout);
    http::async_read(stream_, buffer_, *parser_,
                     beast::bind_front_handler(&Session::OnRead, this->shared_from_this()));
  }

  void OnRead(beast::error_code error, std::size_t) {
    busy_ = true;
    if (error) {
      Request blank;
      blank.version(11);
      blank.keep_alive(false);
      if (error == http::error::body_limit) {
        return Send(
            Json(blank, http::status::payload_too_large, JsonError("the body is over 256 KiB")));
      }
      if (error == http::error::header_limit) {
        return Send(
            Text(blank, http::status::request_header_fields_too_large, "the header is over 8 KiB"));
      }
      // Comparing categories catches all of the HTTP parser's own errors at once. The two
      // exceptions mean that the client closed the connection; these, like timeouts and socket
      // errors, get no answer.
      if (error.category() == http::make_error_code(http::error::bad_target).category() &&
          error != http::error::end_of_stream && error != http::error::partial_message) {
        return Send(Text(blank, http::status::bad_request, "a malformed request"));
      }
      return Close();
    }
    Request request = parser_->release();
    // Counted per request, not per connection, and only after the request has been read in full. A
    // refusal leaves a kept-alive connection open.
    if (!server_.limit.Allow(peer_.address)) {
      Response response =
          Json(request, http::status::too_many_requests, JsonError("too many requests"));
      response.set(http::field::retry_after, "1");
      return Send(std::move(response));
    }
    Outcome outcome;
    try {
      outcome = server_.Handle(request, peer_);
    } catch (const std::exception& e) {
      return Send(Text(request, http::status::internal_server_error, "the server failed"));
    }
    if (auto* response = std::get_if<Response>(&outcome)) return Send(std::move(*response));
    if (auto* job = std::get_if<StoreJob>(&outcome)) {
      // The pool must not touch the stream, so the job only builds the response and posts it back
      // to the strand. The work guard keeps the I/O threads running in the meantime; without it
      // they could end during a stop before the answer is sent.
      net::post(server_.store_pool, [self = this->shared_from_this(), job = std::move(*job),
                                     request = Shape(request),
                                     work = net::make_work_guard(server_.ioc)]() mutable {
        Response response;
        // Errors become answers here, since an exception leaving a pool job would have no caller
        // to catch it: 503 when the store is unavailable, 500 for the rest.
        try {
          response = job();
        } catch (const StoreUnavailable& e) {
          response = Json(request, http::status::service_unavailable, JsonError(e.what()));
        } catch (const std::exception& e) {
          response = Text(request, http::status::internal_server_error, "the server failed");
        }
        net::post(self->stream_.get_executor(), [self, response = std::move(response)]() mutable {
          self->Send(std::move(response));
        });
      });
      return;
    }
    if (auto* keep = std::get_if<KeepJob>(&outcome))
      return KeepAnswers(request, std::move(keep->batch));
    BeginEvents(request);
  }

  // The batch's good records go to the group commit; the answer goes out once it committed.
  void KeepAnswers(const Request& request, std::shared_ptr<results::ParsedBatch> batch) {
    // Runs on this strand when there is nothing to commit, otherwise wherever the group commit
    // calls it; so it builds the answer from its own captures and posts the sending to the strand.
    auto answer = [self = this->shared_from_this(), batch,
                   shape = Shape(request)](std::exception_ptr failed) {
      Response response;
      try {
        // Throwing the commit's error again lets the catch clauses below sort it, and skips both
        // the acknowledgement and the publishing.
        if (failed) std::rethrow_exception(failed);
        nlohmann::json body{{"acknowledged", nlohmann::json::array()},
                            {"refused", nlohmann::json::array()}};
        // Ids are acknowledged only after the commit, so a client may drop its own copy of those;
        // refused records are listed with their reasons in the same 200 answer.
        for (const auto& record : batch->records) body["acknowledged"].push_back(record.id);
        for (const auto& [id, reason] : batch->refused)
          body["refused"].push_back({{"id", id}, {"reason", reason}});
        response = Json(shape, http::status::ok, body.dump());
        // Placed after the commit so that the live streams never show an answer the store did not
        // keep.
        self->server_.Publish(batch->records);
      } catch (const StoreUnavailable& e) {
        response = Json(shape, http::status::service_unavailable, JsonError(e.what()));
      } catch (const std::exception&) {
        response = Text(shape, http::status::internal_server_error, "the server failed");
      }
      net::post(self->stream_.get_executor(), [self, response = std::move(response)]() mutable {
        self->Send(std::move(response));
      });
    };
    // With every record refused, or none sent, there is nothing to commit, and the answer goes out
    // straight away.
    if (batch->records.empty()) return answer(nullptr);
    // A copy, because the commit takes its records over while the callback still reads those of
    // the batch.
    std::vector<results::AnswerRecord> records = batch->records;
    server_.commits.Submit(std::move(records),
                           [answer = std::move(answer), work = net::make_work_guard(server_.ioc)](
                               std::exception_ptr failed) { answer(failed); });
  }

  void Send(Response response) {
    // Tells the client that the connection ends, and makes the handler below close it instead of
    // reading on.
    if (closing_) response.keep_alive(false);
    // The write refers to the message until it is done, so the handler shares ownership of it.
    auto shared = std::make_shared<Response>(std::move(response));
    http::async_write(
        stream_, *shared,
        [self = this->shared_from_this(), shared](beast::error_code error, std::size_t) {
          if (error || !shared->keep_alive()) return self->Close();
          self->Read();
        });
  }

  // Turns the connection into an event stream for good: Read is not called again. The order
  // matters: subscribing comes before the state is read, so an answer kept in between is queued
  // and not lost.
  void BeginEvents(const Request& request) {
    events_ = true;
    // The read timeout would otherwise cut off a stream that is meant to stay open.
    beast::get_lowest_layer(stream_).expires_never();
    server_.Subscribe(this->shared_from_this());
    http::response<http::empty_body> head{http::status::ok, request.version()};
    head.set(http::field::content_type, "text/event-stream; charset=utf-8");
    head.set(http::field::cache_control, "no-store");
    head.set("X-Content-Type-Options", "nosniff");
    // The body has no stated length, so its end is the end of the connection.
    head.keep_alive(false);
    std::ostringstream text;
    // The header is turned into text and sent joined to the first event, so that all later writes
    // are plain text from the queue.
    text << head.base();
    // The state first, then each answer as it is kept; an answer kept between the two comes twice,
    // and the script counts each id once.
    net::post(server_.store_pool, [self = this->shared_from_this(), header = text.str(),
                                   work = net::make_work_guard(server_.ioc)] {
      std::string first;
      try {
        first = header +
                "retry: 1000\nevent: state\ndata: " + LiveStateJson(self->server_.store.Answers()) +
                "\n\n";
      } catch (const std::exception&) {
        // If the state cannot be read the stream still opens, with an empty list, and later
        // answers follow as usual. The retry field asks the browser to wait 1000 ms before it
        // reconnects.
        first = header + "retry: 1000\nevent: state\ndata: []\n\n";
      }
      net::post(self->stream_.get_executor(), [self, first = std::move(first)] {
        // Put at the front because answers may have been queued since Subscribe, and the HTTP
        // header has to leave first. Only then does `ready_` let the queue drain.
        self->queue_.push_front(std::make_shared<const std::string>(first));
        self->ready_ = true;
        self->WriteEvents();
        self->Ping();
      });
    });
  }

  // A line that starts with a colon is a comment in an event stream, which the browser ignores. It
  // keeps a quiet connection in use and brings a dead one to light through a failed write.
  void Ping() {
    ping_.expires_after(kPingEvery);
    ping_.async_wait([self = this->shared_from_this()](beast::error_code error) {
      // Close cancels the timer, but a wait that had already ended reports no error, hence the
      // second test.
      if (error || self->closed_) return;
      self->queue_.push_back(std::make_shared<const std::string>(": ping\n\n"));
      self->WriteEvents();
      self->Ping();
    });
  }

  // Sends one message at a time, as two writes on one stream must not overlap. Each finished write
  // calls this again until the queue is empty; Push and Ping call it to set the chain going.
  void WriteEvents() {
    if (!ready_ || writing_ || queue_.empty() || closed_) return;
    writing_ = true;
    auto message = queue_.front();
    queue_.pop_front();
    net::async_write(
        stream_, net::buffer(*message),
        [self = this->shared_from_this(), message](beast::error_code error, std::size_t) {
          self->writing_ = false;
          if (error) return self->Close();
          self->WriteEvents();
        });
  }

  // May be called several times, from a stop, a failed write or a read that ends because the
  // socket closed; only the first call acts.
  void Close() {
    if (closed_) return;
    closed_ = true;
    ping_.cancel();
    auto& lowest = beast::get_lowest_layer(stream_);
    if constexpr (kIsTls<Stream>) {
      // The TLS goodbye waits for the other side, so it gets two seconds; the socket is closed
      // whether or not it succeeds.
      lowest.expires_after(2s);
      stream_.async_shutdown([self = this->shared_from_this()](beast::error_code) {
        beast::error_code ignored;
        beast::get_lowest_layer(self->stream_).socket().close(ignored);
      });
    } else {
      beast::error_code ignored;
      lowest.socket().shutdown(tcp::socket::shutdown_send, ignored);
      lowest.socket().close(ignored);
    }
  }

  // A plain reference: no session may outlive the Impl, which the order of its members provides
  // for.
  Server::Impl& server_;
  Stream stream_;
  net::steady_timer ping_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::string_body>> parser_;
  Peer peer_;
  // `busy_` lasts from the end of a read until the next Read; `closing_` means a stop was asked
  // for, `closed_` that Close has run. `events_` marks a live stream, `ready_` that its opening
  // state is queued, `writing_` that a write is under way.
  bool busy_ = false, closing_ = false, closed_ = false, events_ = false, ready_ = false,
       writing_ = false;
  std::deque<std::shared_ptr<const std::string>> queue_;
};

}  // namespace

// Called from the constructor, so a taken port or an unreadable certificate throws there, and Port
// gives the real number before Start.
void Server::Impl::Listen() {
  auto open = [&](const tcp::endpoint& endpoint, bool dual) {
    tcp::acceptor acceptor(ioc);
    acceptor.open(endpoint.protocol());
    // Lets a restarted server bind its port while connections of the previous run are still
    // winding down.
    acceptor.set_option(net::socket_base::reuse_address(true));
    // With this off, the IPv6 socket takes IPv4 clients too, so one acceptor is enough.
    if (dual) acceptor.set_option(net::ip::v6_only(false));
    acceptor.bind(endpoint);
    acceptor.listen(net::socket_base::max_listen_connections);
    acceptors.push_back(std::move(acceptor));
  };
  if (options.host.empty()) {
    try {
      open({net::ip::address_v6::any(), options.port}, true);
    } catch (const boost::system::system_error&) {
      // No IPv6 on this machine: IPv4 alone.
      acceptors.clear();
      open({net::ip::address_v4::any(), options.port}, false);
    }
  } else {
    // make_address reads numeric addresses only and throws on names, so "localhost" is translated
    // by hand and other names are refused.
    const std::string host = options.host == "localhost" ? "127.0.0.1" : options.host;
    open({net::ip::make_address(host), options.port}, false);
  }
  if (!options.cert_file.empty()) {
    tls.emplace(ssl::context::tls_server);
    tls->set_options(ssl::context::default_workarounds | ssl::context::no_sslv2 |
                     ssl::context::no_sslv3 | ssl::context::single_dh_use);
    SSL_CTX_set_min_proto_version(tls->native_handle(), TLS1_2_VERSION);
    tls->use_certificate_chain_file(options.cert_file);
    tls->use_private_key_file(options.key_file, ssl::context::pem);
  }
  // Read back from the socket because port 0 lets the system choose one.
  port = acceptors.front().local_endpoint().port();
  // Browsers share cookies between the ports of a host. With the port in the name, as in
  // quiz_teacher_8080, two servers on one machine do not overwrite each other's cookie.
  cookie_name = "quiz_teacher_" + std::to_string(port);
}

// Takes one connection and then calls itself for the next. Each socket gets a strand of its own,
// which serialises its session's handlers across the I/O threads.
void Server::Impl::Accept(tcp::acceptor& acceptor) {
  acceptor.async_accept(
      net::make_strand(ioc), [this, &acceptor](beast::error_code error, tcp::socket socket) {
        if (error) {
          // A closed acceptor ends the loop; after other errors, such as a client that gave up
          // early, accepting goes on.
          if (error == net::error::operation_aborted || !acceptor.is_open()) return;
        } else {
          std::shared_ptr<SessionBase> session;
          if (tls) {
            auto s = std::make_shared<Session<beast::ssl_stream<beast::tcp_stream>>>(
                *this, std::move(socket), *tls);
            // Listed before it begins, so that a stop can reach the session from its first step.
            Adopt(s);
            s->Begin();
          } else {
            auto s = std::make_shared<Session<beast::tcp_stream>>(*this, std::move(socket));
            Adopt(s);
            s->Begin();
          }
        }
        Accept(acceptor);
      });
}

void Server::Impl::Adopt(const std::shared_ptr<SessionBase>& session) {
  const std::lock_guard lock(sessions_mutex);
  sessions.insert(session);
  // A connection accepted during a stop may miss the list BeginStop takes. Under the shared lock
  // it is either in that list or finds `stopping` set here. Shutdown only posts, so calling it
  // with the lock held does not block.
  if (stopping) session->Shutdown();
}

// Called from the session's destructor, when its weak pointers have already expired, so sweeping
// out the expired entries removes it without a search by address.
void Server::Impl::Forget(SessionBase*) {
  const std::lock_guard lock(sessions_mutex);
  std::erase_if(sessions, [](const auto& weak) { return weak.expired(); });
  std::erase_if(streams, [](const auto& weak) { return weak.expired(); });
}

void Server::Impl::Subscribe(const std::shared_ptr<SessionBase>& session) {
  const std::lock_guard lock(sessions_mutex);
  streams.insert(session);
}

void Server::Impl::Publish(const std::vector<results::AnswerRecord>& records) {
  if (records.empty()) return;
  std::string text;
  for (const results::AnswerRecord& record : records) {
    text += "event: answer\ndata: " + AnswerEventJson(record) + "\n\n";
  }
  // All streams share one string, so the text is built once however many dashboards are open.
  auto message = std::make_shared<const std::string>(std::move(text));
  // The owning pointers outlive the lock on purpose: if one turns out to be a session's last, its
  // destructor calls Forget, which needs the mutex.
  std::vector<std::shared_ptr<SessionBase>> live;
  {
    const std::lock_guard lock(sessions_mutex);
    for (const auto& weak : streams) {
      if (auto session = weak.lock()) live.push_back(std::move(session));
    }
  }
  for (const auto& session : live) session->Push(message);
}

// Starts the stop and returns without waiting, so it may run on an I/O thread, as it does after a
// signal. The threads end once the sessions have closed and no work guard is left.
void Server::Impl::BeginStop() {
  net::post(ioc, [this] {
    for (tcp::acceptor& acceptor : acceptors) {
      beast::error_code ignored;
      acceptor.close(ignored);
    }
  });
  std::vector<std::shared_ptr<SessionBase>> open;
  {
    const std::lock_guard lock(sessions_mutex);
    stopping = true;
    for (const auto& weak : sessions) {
      if (auto session = weak.lock()) open.push_back(std::move(session));
    }
  }
  for (const auto& session : open) session->Shutdown();
}

// The I/O threads go first: the guards held by store jobs keep them running until those answers
// are sent. It must not be called from an I/O thread, which would wait for itself.
void Server::Impl::Join() {
  for (std::thread& thread : threads) thread.join();
  threads.clear();
  store_pool.join();
}

bool Server::Impl::Authorized(const Request& request, std::string_view query) const {
  // The query's token serves the first visit, before the cookie is set; after that the cookie
  // named for this port is enough.
  if (const auto token = FormValue(query, "token"); token && TokenMatches(*token, options.token))
    return true;
  const auto cookie = request.find(http::field::cookie);
  return cookie != request.end() &&
         TokenMatches(CookieValue(View(cookie->value()), cookie_name), options.token);
}

// Reads the store once per test, so it is called only inside jobs for the store's pool.
std::string Server::Impl::Sections(Language language) {
  std::vector<TestSummary> tests;
  for (const std::string& test : store.Tests())
    tests.push_back(Summarize(test, store.Answers(test)));
  return DashboardSections(tests, language);
}

// Runs on an I/O thread, so it does not call the store itself but returns a job or a batch for
// that. The views of path and query point into the request and must not be kept in a job.
Outcome Server::Impl::Handle(Request& request, const Peer& peer) {
  const std::string_view target = View(request.target());
  const std::size_t question_mark = target.find('?');
  // "/teacher?token=x" splits into the path "/teacher" and the query "token=x"; without a question
  // mark, the whole target is the path.
  const std::string_view path = target.substr(0, question_mark);
  const std::string_view query = question_mark == std::string_view::npos
                                     ? std::string_view()
                                     : target.substr(question_mark + 1);
  const bool reading = request.method() == http::verb::get || request.method() == http::verb::head;

  if (path == "/api/class") {
    if (!reading) return Text(request, http::status::method_not_allowed, "GET only");
    return Json(request, http::status::ok, R"({"class":true,"version":1})");
  }
  if (path == "/api/answers") {
    if (request.method() != http::verb::post)
      return Text(request, http::status::method_not_allowed, "POST only");
    std::string error;
    std::optional<results::ParsedBatch> parsed = results::ParseBatch(request.body(), error);
    if (!parsed) return Json(request, http::status::bad_request, JsonError(error));
    // Good and refused records count together, and a batch over the limit is turned away whole:
    // 300 good and 201 refused make 501, so nothing is kept.
    if (parsed->records.size() + parsed->refused.size() > kMaxRecords) {
      return Json(request, http::status::payload_too_large,
                  JsonError("a batch holds at most 500 records"));
    }
    return KeepJob{std::make_shared<results::ParsedBatch>(std::move(*parsed))};
  }
  // The slash in the prefix keeps a name such as "/teachers" out of here; it is looked up as a
  // file.
  if (path == "/teacher" || path.starts_with("/teacher/"))
    return Teacher(request, peer, path, query);
  if (!reading) return Text(request, http::status::method_not_allowed, "GET or HEAD only");
  return Static(request, path);
}

Outcome Server::Impl::Teacher(Request& request, const Peer& peer, std::string_view path,
                              std::string_view query) {
  const auto accept = request.find(http::field::accept_language);
  const Language language =
      PreferredLanguage(accept == request.end() ? std::string_view() : View(accept->value()));
  const bool reading = request.method() == http::verb::get || request.method() == http::verb::head;
  // Answered before the token is checked, so the script and the style sheet load for anyone; they
  // hold no answers.
  if (path == "/teacher/dashboard.js" || path == "/teacher/dashboard.css") {
    if (!reading) return Text(request, http::status::method_not_allowed, "GET or HEAD only");
    const bool script = path.ends_with(".js");
    Response response = Reply(request, http::status::ok,
                              script ? "text/javascript; charset=utf-8" : "text/css; charset=utf-8",
                              std::string(script ? DashboardScript() : DashboardStyle()));
    // The browser may keep a copy but has to ask again before using it, so a new build shows at
    // once.
    response.set(http::field::cache_control, "no-cache");
    return response;
  }
  if (!Authorized(request, query)) {
    Response response =
        Reply(request, http::status::forbidden, "text/html; charset=utf-8", NoTokenPage(language));
    DashboardHeaders(response);
    return response;
  }
  // The jobs below run after this request is gone, so they capture a reduced copy and not a
  // reference.
  auto shape = [&request] { return Shape(request); };
  if (path == "/teacher") {
    if (!reading) return Text(request, http::status::method_not_allowed, "GET or HEAD only");
    if (FormValue(query, "token")) {
      // The token goes into a cookie the page's scripts cannot read and other sites cannot send,
      // and out of the address bar.
      Response response = Reply(request, http::status::see_other, "text/plain; charset=utf-8", "");
      response.set(http::field::location, "/teacher");
      // The path limits the cookie to the teacher's pages. Secure is added only over TLS, because
      // a browser would not send such a cookie back over plain HTTP.
      response.set(http::field::set_cookie, cookie_name + "=" + options.token +
                                                "; Path=/teacher; HttpOnly; SameSite=Strict" +
                                                (peer.tls ? "; Secure" : ""));
      DashboardHeaders(response);
      return response;
    }
    return StoreJob([this, language, request = shape()] {
      Response response = Reply(request, http::status::ok, "text/html; charset=utf-8",
                                DashboardPage(Sections(language), language));
      DashboardHeaders(response);
      return response;
    });
  }
  if (path == "/teacher/summary") {
    if (!reading) return Text(request, http::status::method_not_allowed, "GET or HEAD only");
    return StoreJob([this, language, request = shape()] {
      Response response =
          Reply(request, http::status::ok, "text/html; charset=utf-8", Sections(language));
      DashboardHeaders(response);
      return response;
    });
  }
  if (path == "/teacher/events") {
    if (request.method() != http::verb::get)
      return Text(request, http::status::method_not_allowed, "GET only");
    return Events{};
  }
  if (path == "/teacher/answers.csv" || path == "/teacher/table.csv") {
    if (!reading) return Text(request, http::status::method_not_allowed, "GET or HEAD only");
    const std::string test = FormValue(query, "test").value_or("");
    // Only the word "semicolon" changes the separator; anything else, or nothing, gives a comma.
    const char separator = FormValue(query, "sep").value_or("") == "semicolon" ? ';' : ',';
    const bool table = path == "/teacher/table.csv";
    if (table && test.empty())
      return Text(request, http::status::bad_request, "table.csv needs ?test=NAME");
    return StoreJob([this, test, separator, table, request = shape()] {
      std::string body = table ? TableCsv(Summarize(test, store.Answers(test)), separator)
                               : AnswersCsv(store.Answers(test), separator);
      Response response =
          Reply(request, http::status::ok, "text/csv; charset=utf-8", std::move(body));
      // The name tells the variants apart: the table with semicolons is saved as
      // "table-semicolon.csv", the plain answers as "answers.csv".
      response.set(http::field::content_disposition,
                   std::string("attachment; filename=\"") + (table ? "table" : "answers") +
                       (separator == ';' ? "-semicolon" : "") + ".csv\"");
      response.set(http::field::cache_control, "no-store");
      return response;
    });
  }
  if (path == "/teacher/archive") {
    if (request.method() != http::verb::post)
      return Text(request, http::status::method_not_allowed, "POST only");
    // Only the dashboard's own form may clear: a page of another origin is refused even if the
    // browser sent the cookie.
    const auto origin = request.find(http::field::origin);
    const auto host = request.find(http::field::host);
    if (origin != request.end()) {
      // The expected origin is the connection's scheme and the Host header, port included. A
      // request without an Origin header goes on to the next check.
      const std::string own = std::string(peer.tls ? "https://" : "http://") +
                              (host == request.end() ? std::string() : std::string(host->value()));
      if (origin->value() != own)
        return Text(request, http::status::forbidden, "another origin may not clear");
    }
    const auto site = request.find("Sec-Fetch-Site");
    // "none" means that the user started the request directly and no page did; a browser that does
    // not send this header is let through to the form's own checks.
    if (site != request.end() && site->value() != "same-origin" && site->value() != "none") {
      return Text(request, http::status::forbidden, "another site may not clear");
    }
    const std::string test = FormValue(request.body(), "test").value_or("");
    if (test.empty() || FormValue(request.body(), "confirm").value_or("") != "yes") {
      return Text(request, http::status::bad_request, "archiving needs test=NAME and confirm=yes");
    }
    // The redirect with 303 makes the browser fetch the dashboard with GET, so reloading it does
    // not archive again. If Archive throws, OnRead's pool job turns the error into a 503 or 500.
    return StoreJob([this, test, request = shape()] {
      store.Archive(test);
      Response response = Reply(request, http::status::see_other, "text/plain; charset=utf-8", "");
      response.set(http::field::location, "/teacher");
      return response;
    });
  }
  return Text(request, http::status::not_found, "no such page");
}

Response Server::Impl::Static(const Request& request, std::string_view path) {
  const RequestPath parsed = ParseRequestPath(path);
  if (!parsed.refused.empty()) return Text(request, http::status::bad_request, parsed.refused);
  // Gives the same answer as a missing file, so the reply does not reveal that a hidden one
  // exists.
  if (parsed.hidden) return Text(request, http::status::not_found, "no such file");
  std::string relative = parsed.relative.empty() ? "index.html" : parsed.relative;
  // Made afresh for each request from the two folders, so a file of this name on disk is not
  // served.
  if (relative == "index.txt") {
    Response response = Reply(request, http::status::ok, "text/plain; charset=utf-8",
                              TestIndex(options.folder, options.page));
    response.set(http::field::cache_control, "no-cache");
    return response;
  }
  std::optional<std::filesystem::path> file;
  // The page folder is searched first, so its file hides one of the same name in the tests'
  // folder.
  if (!options.page.empty()) file = FileInside(options.page, relative);
  if (!file) file = FileInside(options.folder, relative);
  if (!file) return Text(request, http::status::not_found, "no such file");
  Response response = Reply(request, http::status::ok, ContentType(relative), ReadFile(*file));
  response.set(http::field::cache_control, "no-cache");
  return response;
}

Server::Server(ServerOptions options, AnswerStore& store)
    : impl_(std::make_unique<Impl>(std::move(options), store)) {
  impl_->Listen();
}

Server::~Server() {
  if (impl_->started) Stop();
}

std::uint16_t Server::Port() const {
  return impl_->port;
}
bool Server::Tls() const {
  return impl_->tls.has_value();
}

// The accepts are queued before the threads start, because an I/O context with no work returns
// from run at once.
void Server::Start() {
  impl_->started = true;
  for (tcp::acceptor& acceptor : impl_->acceptors) impl_->Accept(acceptor);
  for (int i = 0; i < impl_->options.io_threads; ++i) {
    impl_->threads.emplace_back([this] { impl_->ioc.run(); });
  }
}

// Waits for requests in progress to be answered. A second call does nothing, and it must come from
// outside the server's own threads.
void Server::Stop() {
  if (!impl_->started) return;
  impl_->BeginStop();
  impl_->Join();
  impl_->started = false;
}

// Meant to run before other threads start, since new threads inherit the mask: a signal then stays
// pending until RunUntilSignalled lets it in.
void BlockStopSignals() {
  sigset_t stops;
  sigemptyset(&stops);
  sigaddset(&stops, SIGINT);
  sigaddset(&stops, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stops, nullptr);
}

void Server::RunUntilSignalled() {
  net::signal_set signals(impl_->ioc, SIGINT, SIGTERM);
  signals.async_wait([this](beast::error_code error, int) {
    // This runs on an I/O thread, so it only begins the stop; the thread that called
    // RunUntilSignalled does the joining.
    if (!error) impl_->BeginStop();
  });
  // A stop that came since the program held it back (BlockStopSignals) arrives now, to the set.
  sigset_t stops;
  sigemptyset(&stops);
  sigaddset(&stops, SIGINT);
  sigaddset(&stops, SIGTERM);
  // Comes after the signal set is in place, so a pending signal reaches the handler and does not
  // kill the process, and before Start, so the I/O threads inherit the open mask.
  pthread_sigmask(SIG_UNBLOCK, &stops, nullptr);
  Start();
  // The signal set keeps the context running until it fires; then the threads end on their own.
  for (std::thread& thread : impl_->threads) thread.join();
  impl_->threads.clear();
  impl_->store_pool.join();
  // Everything is joined by now, so the destructor must not stop the server again.
  impl_->started = false;
}

}  // namespace serve
