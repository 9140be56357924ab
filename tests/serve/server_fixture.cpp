// The server tests' store in memory, their folder, and their client.
#include "tests/serve/server_fixture.h"

#include <sys/socket.h>
#include <sys/time.h>

#include <algorithm>

#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <cctype>
#include <chrono>
#include <fstream>
#include <stdexcept>

#include "tests/support/self_signed.h"
#include "tools/serve/token.h"

namespace serve_test {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace fs = std::filesystem;

// Surrounds a real server with what its tests need: a store in memory, a client that sends raw
// bytes, and a temporary folder with files to serve. A test builds a ServerFixture, forms a
// request with RequestBytes, sends it with Exchange or ExchangeTls, and checks the Response and
// the store. One mutex guards the store's lists and its hold, since the server calls Keep from
// another thread than the test's. To stop a request midway, call Hold, then WaitUntilHeld, then
// Release; they meet Keep through hold_, waiting_ and one condition variable.
void MemoryStore::Keep(const std::vector<results::AnswerRecord>& records) {
  std::unique_lock lock(mutex_);
  if (hold_) {
    ++waiting_;
    // Wakes WaitUntilHeld, which can go on only when the wait below gives up the mutex.
    changed_.notify_all();
    // The wait frees the mutex, so Release, Size and Answers can run while a Keep is held.
    changed_.wait(lock, [&] { return !hold_; });
    --waiting_;
  }
  // Thrown before the first record is stored, so a failed Keep leaves the store as it was.
  if (unavailable) throw serve::StoreUnavailable("the disk is full");
  for (const results::AnswerRecord& record : records) {
    // An archived id still counts as kept, so a resend after clearing does not bring the answer
    // back. The search runs anew for each record, so an id repeated within one batch is also
    // stored once.
    const bool kept = std::any_of(answers_.begin(), answers_.end(),
                                  [&](const auto& a) { return a.record.id == record.id; }) ||
                      std::any_of(archived_.begin(), archived_.end(),
                                  [&](const auto& a) { return a.record.id == record.id; });
    // The number counts both lists, so archiving does not make it start again: with two live
    // answers and one archived, the next gets 4.
    if (!kept)
      answers_.push_back({record, static_cast<std::int64_t>(answers_.size() + archived_.size() + 1),
                          "2027-01-02T10:00:00.000Z"});
  }
}

std::vector<serve::StoredAnswer> MemoryStore::Answers(const std::string& test) {
  const std::lock_guard lock(mutex_);
  std::vector<serve::StoredAnswer> out;
  for (const auto& a : answers_) {
    if (test.empty() || a.record.test == test) out.push_back(a);
  }
  return out;
}

std::vector<std::string> MemoryStore::Tests() {
  const std::lock_guard lock(mutex_);
  std::vector<std::string> tests;
  for (const auto& a : answers_) tests.push_back(a.record.test);
  std::sort(tests.begin(), tests.end());
  // unique drops only equal neighbours, so the sort must come first.
  tests.erase(std::unique(tests.begin(), tests.end()), tests.end());
  return tests;
}

std::int64_t MemoryStore::Archive(const std::string& test) {
  const std::lock_guard lock(mutex_);
  // Answers of the other tests go to the front and both groups keep their order: archiving "a"
  // from a, b, a leaves b before the split and a, a after it, and the result is 2.
  const auto moved = std::stable_partition(answers_.begin(), answers_.end(),
                                           [&](const auto& a) { return a.record.test != test; });
  // Counted before the erase, which makes the iterator invalid.
  const auto count = std::distance(moved, answers_.end());
  archived_.insert(archived_.end(), moved, answers_.end());
  answers_.erase(moved, answers_.end());
  return count;
}

std::size_t MemoryStore::Size() {
  const std::lock_guard lock(mutex_);
  return answers_.size();
}

void MemoryStore::Hold() {
  const std::lock_guard lock(mutex_);
  hold_ = true;
}

void MemoryStore::WaitUntilHeld() {
  std::unique_lock lock(mutex_);
  if (!changed_.wait_for(lock, std::chrono::seconds(10), [&] { return waiting_ > 0; })) {
    throw std::runtime_error("no Keep came to the hold within 10 s");
  }
}

void MemoryStore::Release() {
  const std::lock_guard lock(mutex_);
  hold_ = false;
  // Held Keeps share this condition variable with WaitUntilHeld, so all waiters are woken and each
  // checks its own condition.
  changed_.notify_all();
}

results::AnswerRecord Record(const std::string& id, const std::string& learner,
                             const std::string& test, std::int64_t position) {
  results::AnswerRecord r;
  r.id = id;
  r.device = "device-1";
  r.learner = learner;
  r.test = test;
  r.fingerprint = "0123456789abcdef";
  r.run = 1;
  r.position = position;
  r.topic = 1;
  // Question number and text follow the position, so records made with different positions differ
  // in their question too.
  r.question = position;
  r.question_text = "Question " + std::to_string(position);
  r.candidates = {"one", "two", "three"};
  r.right = 1;
  r.pressed = 1;
  r.result = "right";
  r.ms = 1200;
  r.answered_at = "2027-01-02T19:15:17.123Z";
  return r;
}

std::string Response::Header(const std::string& name) const {
  // The lookup is exact, so the name must be given in lower case. A missing header and an empty
  // one both give an empty string.
  const auto found = headers.find(name);
  return found == headers.end() ? std::string() : found->second;
}

namespace {

template <class Stream>
Response ReadResponse(Stream& socket) {
  // The server may answer and close before it read all (a body over the limit): read what came.
  beast::error_code error;
  Response response;
  beast::flat_buffer buffer;
  http::response_parser<http::string_body> parser;
  parser.body_limit(64 * 1024 * 1024);
  // A signal to this process (a child's end) interrupts the read; it goes on.
  do {
    http::read(socket, buffer, parser, error);
  } while (error == net::error::interrupted);
  // Without a whole header there is no status to report, and it stays 0. An error after the
  // header, such as a body cut short, still gives the status and the part that came.
  if (error && !parser.is_header_done()) return response;
  const auto& message = parser.get();
  response.status = static_cast<int>(message.result_int());
  for (const auto& field : message) {
    std::string name(field.name_string());
    // The lambda takes unsigned char because tolower is undefined for negative values.
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    // A header sent twice keeps its last value only.
    response.headers[name] = std::string(field.value());
  }
  response.body = message.body();
  return response;
}

void Deadline(int descriptor) {
  // A response that does not come within this time is a failure of its own.
  timeval timeout{10, 0};
  setsockopt(descriptor, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
}

}  // namespace

Response Exchange(unsigned short port, const std::string& bytes) {
  net::io_context ioc;
  net::ip::tcp::socket socket(ioc);
  socket.connect({net::ip::make_address("127.0.0.1"), port});
  Deadline(socket.native_handle());
  beast::error_code error;
  // A write error is not thrown: the server may have answered and closed before taking all the
  // bytes, and that answer is still to be read.
  net::write(socket, net::buffer(bytes), error);
  return ReadResponse(socket);
}

Response ExchangeTls(unsigned short port, const std::string& bytes, const std::string& cert_file) {
  net::io_context ioc;
  net::ssl::context context(net::ssl::context::tls_client);
  // The test's own certificate is the only one loaded as trusted; with verify_peer below, a server
  // showing another fails the handshake.
  context.load_verify_file(cert_file);
  net::ssl::stream<net::ip::tcp::socket> stream(ioc, context);
  stream.set_verify_mode(net::ssl::verify_peer);
  stream.next_layer().connect({net::ip::make_address("127.0.0.1"), port});
  Deadline(stream.next_layer().native_handle());
  // The handshake and the write throw on failure, where Exchange would go on to read and return
  // status 0.
  stream.handshake(net::ssl::stream_base::client);
  net::write(stream, net::buffer(bytes));
  return ReadResponse(stream);
}

std::string RequestBytes(const std::string& method, const std::string& target,
                         const std::vector<std::string>& headers, const std::string& body) {
  std::string bytes =
      method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n";
  for (const std::string& header : headers) bytes += header + "\r\n";
  // A POST states its length even when empty, as "Content-Length: 0"; a GET without a body has no
  // such line.
  if (!body.empty() || method == "POST")
    bytes += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  return bytes + "\r\n" + body;
}

namespace {

void Write(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  // The temporary stream closes at the end of the statement, so the text is in the file before the
  // next step.
  std::ofstream(path, std::ios::binary) << text;
}

}  // namespace

ServerFixture::ServerFixture(double rate, double burst, bool tls) {
  char pattern[] = "/tmp/quiz-serve-test-XXXXXX";
  // mkdtemp writes the final name over the X's, so the pattern must be a writable array.
  if (mkdtemp(pattern) == nullptr) throw std::runtime_error("mkdtemp");
  root_ = pattern;
  folder_ = root_ / "class";
  Write(folder_ / "test", "TEST-FILE");
  Write(folder_ / "sub" / "test2", "SECOND-TEST");
  Write(folder_ / ".quiz" / "answers.sqlite", "DATABASE-SECRET");
  Write(folder_ / ".hidden", "HIDDEN-SECRET");
  Write(root_ / "outside" / "secret.txt", "OUTSIDE-SECRET");
  // Both links lead out of the served folder, one to a file and one to a directory, so either kind
  // of escape can be tried.
  fs::create_symlink(root_ / "outside" / "secret.txt", folder_ / "link");
  fs::create_directory_symlink(root_ / "outside", folder_ / "outdir");
  Write(root_ / "page" / "index.html", "PAGE-INDEX");
  Write(root_ / "page" / "page.js", "PAGE-SCRIPT");
  options_.host = "127.0.0.1";
  // Port 0 lets the system choose a free one, so fixtures can run side by side; tests ask port()
  // for it.
  options_.port = 0;
  options_.folder = folder_;
  options_.page = root_ / "page";
  options_.token = serve::MakeToken();
  options_.rate = rate;
  options_.burst = burst;
  if (tls) {
    // The certificate and key are written before the server is built with their paths.
    testing_support::WriteSelfSigned(root_ / "cert.pem", root_ / "key.pem");
    options_.cert_file = (root_ / "cert.pem").string();
    options_.key_file = (root_ / "key.pem").string();
  }
  server_ = std::make_unique<serve::Server>(options_, store_);
  server_->Start();
}

ServerFixture::~ServerFixture() {
  // The server ends first, while the store it uses still lives and before its folder is removed.
  server_.reset();
  // With an error code remove_all reports a failure instead of throwing from the destructor.
  std::error_code ignored;
  fs::remove_all(root_, ignored);
}

std::string ServerFixture::Cookie() const {
  // The cookie's name holds the port, so it is known only once the server has started.
  return "Cookie: quiz_teacher_" + std::to_string(port()) + "=" + token();
}

}  // namespace serve_test
