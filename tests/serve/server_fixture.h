// What the server's tests share: a store in memory that can be made to fail or to wait, a server
// on 127.0.0.1 at a free port over a small folder of tests and a page, and a client that sends
// raw bytes and reads the response with Beast's parser.
#pragma once

#include <condition_variable>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "host/results/answer_record.h"
#include "tools/serve/server.h"
#include "tools/serve/store/answer_store.h"

namespace serve_test {

class MemoryStore : public serve::AnswerStore {
 public:
  void Keep(const std::vector<results::AnswerRecord>& records) override;
  std::vector<serve::StoredAnswer> Answers(const std::string& test = {}) override;
  std::vector<std::string> Tests() override;
  std::int64_t Archive(const std::string& test) override;

  std::size_t Size();
  bool unavailable = false;  // Keep throws StoreUnavailable
  // While held, Keep waits after it is entered (for the tests of a stop with a request in flight).
  void Hold();
  void WaitUntilHeld();  // until a Keep waits in the hold
  void Release();

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<serve::StoredAnswer> answers_;
  std::vector<serve::StoredAnswer> archived_;
  bool hold_ = false;
  int waiting_ = 0;
};

// A record that CheckRecord accepts.
results::AnswerRecord Record(const std::string& id, const std::string& learner = "Ann",
                             const std::string& test = "test", std::int64_t position = 1);

struct Response {
  int status = 0;  // 0: no response (the connection closed, or nothing came in time)
  std::map<std::string, std::string> headers;  // names in lower case
  std::string body;
  std::string Header(const std::string& name) const;
};

// Sends the bytes to 127.0.0.1:port and reads one response (waiting up to 10 s for it).
Response Exchange(unsigned short port, const std::string& bytes);
// The same over TLS, trusting only the certificate in `cert_file`.
Response ExchangeTls(unsigned short port, const std::string& bytes, const std::string& cert_file);
// A request of the method and target with the headers given (each "Name: value"), Connection:
// close and a body.
std::string RequestBytes(const std::string& method, const std::string& target,
                         const std::vector<std::string>& headers = {},
                         const std::string& body = {});

// A folder of tests (test, sub/test2, a hidden .quiz/ with a database file, a link out of the
// folder) and a page folder (index.html, page.js), and a server over them with a memory store.
class ServerFixture {
 public:
  // With `tls`, a self-signed certificate for 127.0.0.1 (cert.pem in root()) and https.
  explicit ServerFixture(double rate = 0, double burst = 0, bool tls = false);
  ~ServerFixture();
  unsigned short port() const { return server_->Port(); }
  const std::string& token() const { return options_.token; }
  // The Cookie header a browser sends after the first visit.
  std::string Cookie() const;
  MemoryStore& store() { return store_; }
  serve::Server& server() { return *server_; }
  const std::filesystem::path& folder() const { return folder_; }
  const std::filesystem::path& root() const { return root_; }

 private:
  std::filesystem::path root_, folder_;
  serve::ServerOptions options_;
  MemoryStore store_;
  std::unique_ptr<serve::Server> server_;
};

}  // namespace serve_test
