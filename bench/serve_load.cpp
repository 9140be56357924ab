// The class server under a class's load: simulated learners on loopback, each answering every
// 2 s over a keep-alive connection, with the teacher's live stream open. quiz-serve runs on two
// CPUs (0 and 1), the learners elsewhere. Reported per step: the acknowledgement time (p50, p99),
// answers a second, errors, answers lost (acknowledged and not in the database) and doubled, the
// live stream's events, and the server's peak memory (VmHWM) and CPU.
//
//   serve_load [--quick] [--database sqlite|postgresql] [--learners N,N,...] [--seconds S]
//
// The default is 300 learners for 300 s, then 600, 1200, 2400, 4800 and 9600 for 60 s each,
// stopping at the first step whose p99 is over 50 ms or that has errors; --quick is 300 learners
// for 20 s.
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>
// Before Asio, whose awaitable.hpp uses std::exchange without it.
#include <utility>

#include <algorithm>
#include <array>
#include <atomic>
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "host/results/answer_record.h"
#include "tests/serve/postgres_server.h"
#include "tests/serve/server_process.h"
#include "tools/serve/store/answer_store.h"

namespace {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = net::ip::tcp;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// The gap between one learner's sends. RunStep also waits this long plus a second after a step,
// and its random phases of 0 to 1999 ms are matched to it.
constexpr auto kPeriod = 2s;

// What the learners and the dashboard count during a step. Handlers run on two threads, so the
// mutex guards the two vectors and the counters are atomic; RunStep reads the vectors without the
// lock only after joining those threads.
struct Tally {
  std::mutex mutex;
  std::vector<double> latencies_ms;
  std::vector<std::string> acknowledged;
  std::atomic<long> sent{0}, errors{0}, events{0};
};

// Built from its two numbers alone, so an id is unique within a step and can be looked up in the
// database afterwards. Sequence 23 of learner 7 gives id L7-23, run 2, position 4, topic 4,
// question 4 and pressed 3, which is wrong.
results::AnswerRecord MakeRecord(int learner, int sequence) {
  results::AnswerRecord r;
  r.id = "L" + std::to_string(learner) + "-" + std::to_string(sequence);
  r.device = "bench-" + std::to_string(learner);
  r.learner = "Learner " + std::to_string(learner);
  r.test = "capitals";
  r.fingerprint = "0123456789abcdef";
  r.run = sequence / 20 + 1;
  r.position = sequence % 20 + 1;
  r.topic = 1 + sequence % 5;
  r.question = 1 + sequence % 4;
  r.question_text = "Which city is the capital?";
  r.candidates = {"Paris", "Lyon", "Nice"};
  r.right = 1;
  r.pressed = 1 + sequence % 3;
  r.result = r.pressed == 1 ? "right" : "wrong";
  r.ms = 800 + sequence % 3000;
  r.answered_at = "2027-01-02T19:15:17.123Z";
  return r;
}

// One simulated learner, a chain of handlers: Connect, Wait, Send, Read and back to Wait, with
// Failed leading to Connect again. One step is pending at a time, and its handler's shared pointer
// keeps the object alive; when going_ turns false the chain starts nothing more and the learner is
// freed.
class Learner : public std::enable_shared_from_this<Learner> {
 public:
  Learner(net::io_context& ioc, tcp::endpoint server, int index, Tally& tally,
          const std::atomic<bool>& going)
      : stream_(net::make_strand(ioc)),
        timer_(stream_.get_executor()),
        server_(server),
        index_(index),
        tally_(tally),
        going_(going) {}

  // The phase spreads the first sends over the period, so the learners don't all send at the same
  // moment. The schedule is set only here; a reconnect keeps to it.
  void Begin(Clock::duration phase) {
    next_ = Clock::now() + phase;
    Connect();
  }

 private:
  void Connect() {
    stream_.expires_after(10s);
    stream_.async_connect(server_, [self = shared_from_this()](beast::error_code error) {
      if (error) return self->Failed();
      self->Wait();
    });
  }
  void Wait() {
    if (!going_) return Close();
    timer_.expires_at(next_);
    // Steps from the planned time, not from now, so slow replies don't lower the rate. With sends
    // due at 2.7 s and 4.7 s and a reply at 5.0 s, the timer has already expired and the next
    // answer goes out at once.
    next_ += kPeriod;
    timer_.async_wait([self = shared_from_this()](beast::error_code) { self->Send(); });
  }
  void Send() {
    // Checked again because the load may have ended while the timer ran.
    if (!going_) return Close();
    const results::AnswerRecord record = MakeRecord(index_, sequence_++);
    id_ = record.id;
    request_ = {http::verb::post, "/api/answers", 11};
    request_.set(http::field::host, "127.0.0.1");
    request_.set(http::field::content_type, "application/json");
    request_.keep_alive(true);
    request_.body() = results::BatchToJson({record});
    // Sets the content length from the body, so it has to follow the body's assignment.
    request_.prepare_payload();
    response_ = {};
    buffer_.clear();
    sent_at_ = Clock::now();
    ++tally_.sent;
    // One deadline for the write and the read together, as it isn't renewed between them. When it
    // passes, the pending operation ends with an error and goes to Failed.
    stream_.expires_after(10s);
    http::async_write(
        stream_, request_, [self = shared_from_this()](beast::error_code error, std::size_t) {
          if (error) return self->Failed();
          http::async_read(self->stream_, self->buffer_, self->response_,
                           [self](beast::error_code error, std::size_t) { self->Read(error); });
        });
  }
  void Read(beast::error_code error) {
    if (error) return Failed();
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - sent_at_).count();
    bool acknowledged = false;
    if (response_.result() == http::status::ok) {
      // With exceptions off, text that isn't JSON gives a discarded value, which is_object() turns
      // away.
      const nlohmann::json body = nlohmann::json::parse(response_.body(), nullptr, false);
      acknowledged = body.is_object() && body["acknowledged"].is_array() &&
                     body["acknowledged"].size() == 1 && body["acknowledged"][0] == id_;
    }
    // A reply that doesn't acknowledge exactly this id is an error, yet its time still counts
    // among the latencies. An answer that gets no reply adds no latency, only the error in Failed.
    if (!acknowledged) ++tally_.errors;
    {
      const std::lock_guard lock(tally_.mutex);
      tally_.latencies_ms.push_back(ms);
      if (acknowledged) tally_.acknowledged.push_back(id_);
    }
    // The server may end the connection after a good reply; that is no error, and the learner
    // reconnects within its schedule.
    if (!response_.keep_alive()) {
      Close();
      return Connect();
    }
    Wait();
  }
  // The failed answer isn't sent again: the next Send takes a new sequence number. The 100 ms
  // pause keeps a refused connection from being retried in a tight loop.
  void Failed() {
    ++tally_.errors;
    Close();
    if (!going_) return;
    timer_.expires_after(100ms);
    timer_.async_wait([self = shared_from_this()](beast::error_code) { self->Connect(); });
  }
  void Close() {
    beast::error_code ignored;
    stream_.socket().close(ignored);
  }

  // Declared before timer_, which is built from this stream's executor; members are initialised in
  // the order of declaration.
  beast::tcp_stream stream_;
  net::steady_timer timer_;
  tcp::endpoint server_;
  int index_;
  Tally& tally_;
  const std::atomic<bool>& going_;
  Clock::time_point next_, sent_at_;
  int sequence_ = 0;
  std::string id_;
  beast::flat_buffer buffer_;
  http::request<http::string_body> request_;
  http::response<http::string_body> response_;
};

// The teacher's dashboard: the live stream, its answer events counted.
class Dashboard : public std::enable_shared_from_this<Dashboard> {
 public:
  Dashboard(net::io_context& ioc, tcp::endpoint server, std::string token, Tally& tally)
      : socket_(ioc), server_(server), token_(std::move(token)), tally_(tally) {}
  void Begin() {
    socket_.async_connect(server_, [self = shared_from_this()](beast::error_code error) {
      if (error) return;
      // Kept in a member because the asynchronous write reads from it after this handler has
      // returned.
      self->request_ =
          "GET /teacher/events?token=" + self->token_ + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
      net::async_write(self->socket_, net::buffer(self->request_),
                       [self](beast::error_code error, std::size_t) {
                         if (!error) self->Read();
                       });
    });
  }
  // Closing the socket ends the pending read with an error, and its handler then returns without
  // reading on. Otherwise the open stream would keep the io_context running and RunStep's joins
  // would wait for it.
  void Stop() {
    net::post(socket_.get_executor(), [self = shared_from_this()] {
      beast::error_code ignored;
      self->socket_.close(ignored);
    });
  }

 private:
  void Read() {
    socket_.async_read_some(
        net::buffer(chunk_), [self = shared_from_this()](beast::error_code error, std::size_t n) {
          if (error) return;
          self->text_.append(self->chunk_.data(), n);
          for (std::size_t at; (at = self->text_.find("event: answer\n")) != std::string::npos;) {
            ++self->tally_.events;
            self->text_.erase(0, at + 14);
          }
          // The marker is 14 bytes long, so the kept tail lets one split between two reads be
          // found. Whole markers are already erased, so none is counted twice.
          if (self->text_.size() > 14) self->text_.erase(0, self->text_.size() - 14);
          self->Read();
        });
  }
  tcp::socket socket_;
  tcp::endpoint server_;
  std::string token_, request_, text_;
  Tally& tally_;
  std::array<char, 16384> chunk_{};
};

// User and system time used so far by the process, which must still have its /proc entry: an empty
// text makes substr throw.
double CpuSeconds(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The command name in parentheses may itself hold spaces or brackets, so fields are counted from
  // after the last one. The first read is then field 3; 14 and 15 are the times in clock ticks.
  std::istringstream fields(text.substr(text.rfind(')') + 2));
  std::string field;
  double utime = 0, stime = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i == 14) utime = std::stod(field);
    if (i == 15) stime = std::stod(field);
  }
  return (utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

long PeakKiB(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(in, line);) {
    // stol skips the blanks after the label and stops at the unit.
    if (line.starts_with("VmHWM:")) return std::stol(line.substr(6));
  }
  return 0;
}

double Percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[std::min(values.size() - 1,
                         static_cast<std::size_t>(p * static_cast<double>(values.size())))];
}

struct Step {
  int learners;
  int seconds;
};

// One step on a fresh server and database; true when it held (p99 <= 50 ms, no errors, none lost).
bool RunStep(const Step& step, const std::string& database, bool postgres) {
  char pattern[] = "/tmp/quiz-serve-load-XXXXXX";
  if (mkdtemp(pattern) == nullptr) throw std::runtime_error("mkdtemp");
  const std::filesystem::path folder = pattern;
  std::ofstream(folder / "capitals") << "x";
  const std::string url = postgres ? serve_test::PostgresServer::Shared().NewDatabase()
                                   : "sqlite:" + (folder / "answers.sqlite").string();
  // Declared outside the block below because the learners hold references to both.
  Tally tally;
  std::atomic<bool> going{true};
  double cpu = 0, wall = 0;
  long peak = 0;
  {
    serve_test::ServeProcess server({"--database", url, folder.string()}, 0, {0, 1});
    const tcp::endpoint endpoint(net::ip::make_address("127.0.0.1"), server.port());
    net::io_context ioc;
    auto dashboard = std::make_shared<Dashboard>(ioc, endpoint, server.token(), tally);
    dashboard->Begin();
    // The fixed seed gives the same phases in each run, so steps can be compared.
    std::mt19937 random(42);
    std::uniform_int_distribution<int> phase(0, 1999);
    for (int i = 0; i < step.learners; ++i) {
      std::make_shared<Learner>(ioc, endpoint, i, tally, going)
          ->Begin(std::chrono::milliseconds(phase(random)));
    }
    std::vector<std::thread> threads;
    // Started after the learners and the dashboard have queued their first work; run() returns at
    // once when there is none.
    for (int i = 0; i < 2; ++i) threads.emplace_back([&] { ioc.run(); });
    const double cpu_before = CpuSeconds(server.pid());
    const auto began = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(step.seconds));
    going = false;
    wall = std::chrono::duration<double>(Clock::now() - began).count();
    // The answers in flight finish; the learners then close.
    std::this_thread::sleep_for(kPeriod + 1s);
    cpu = CpuSeconds(server.pid()) - cpu_before;
    peak = PeakKiB(server.pid());
    dashboard->Stop();
    for (std::thread& thread : threads) thread.join();
    server.Signal(SIGTERM);
    if (server.Wait() != 0) std::cerr << "serve_load: the server did not end cleanly\n";
  }
  std::set<std::string> present;
  long rows = 0;
  // Read once the server has ended. Rows beyond the distinct ids are the doubled answers: 1000
  // rows with 998 ids make 2.
  for (const serve::StoredAnswer& answer : serve::OpenStore(url)->Answers()) {
    present.insert(answer.record.id);
    ++rows;
  }
  long lost = 0;
  for (const std::string& id : tally.acknowledged) lost += present.count(id) == 0;
  const double p50 = Percentile(tally.latencies_ms, 0.50),
               p99 = Percentile(tally.latencies_ms, 0.99);
  // The columns follow the heading printed in main. CPU is relative to one processor, so 30 s of
  // it in a 20 s step shows as 150%.
  std::printf(
      "| %s | %d | %d s | %.1f ms | %.1f ms | %.0f | %ld | %ld | %ld | %ld | %.1f MiB | %.0f%% |\n",
      database.c_str(), step.learners, step.seconds, p50, p99,
      static_cast<double>(tally.acknowledged.size()) / wall, tally.errors.load(), lost,
      rows - static_cast<long>(present.size()), tally.events.load(),
      static_cast<double>(peak) / 1024.0, 100.0 * cpu / wall);
  std::fflush(stdout);
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
  // Doubled answers are printed but don't fail the step.
  return p99 <= 50 && tally.errors == 0 && lost == 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<Step> steps = {{300, 300}, {600, 60}, {1200, 60}, {2400, 60}, {4800, 60}, {9600, 60}};
  std::string database = "sqlite";
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--quick") {
      steps = {{300, 20}};
    } else if (arg == "--database" && i + 1 < argc) {
      database = argv[++i];
    } else if (arg == "--seconds" && i + 1 < argc) {
      const int seconds = std::stoi(argv[++i]);
      // Options apply in order: this changes the steps chosen so far, and a later --quick replaces
      // them.
      for (Step& step : steps) step.seconds = seconds;
    } else if (arg == "--learners" && i + 1 < argc) {
      // Each new step takes the first step's time: 300 s by default, or 20 s after --quick.
      std::vector<Step> chosen;
      std::stringstream list(argv[++i]);
      for (std::string item; std::getline(list, item, ',');)
        chosen.push_back({std::stoi(item), steps.front().seconds});
      steps = chosen;
    } else {
      std::cerr << "usage: serve_load [--quick] [--database sqlite|postgresql] [--learners N,...] "
                   "[--seconds S]\n";
      return 64;
    }
  }
  const bool postgres = database == "postgresql";
  if (postgres && !serve_test::PostgresServer::Shared().Available()) {
    std::cerr << "serve_load: no PostgreSQL server: "
              << serve_test::PostgresServer::Shared().Missing() << "\n";
    return 77;
  }
  // Thousands of connections need as many descriptors; the learners run off the server's CPUs.
  rlimit files{};
  getrlimit(RLIMIT_NOFILE, &files);
  files.rlim_cur = files.rlim_max;
  setrlimit(RLIMIT_NOFILE, &files);
  cpu_set_t others;
  CPU_ZERO(&others);
  // CPUs 2 to 7 at most. With two or fewer the set stays empty and the affinity is left alone.
  for (int cpu = 2; cpu < std::min(8, static_cast<int>(std::thread::hardware_concurrency())); ++cpu)
    CPU_SET(cpu, &others);
  // Set before RunStep starts its threads, which inherit it.
  if (CPU_COUNT(&others) > 0) sched_setaffinity(0, sizeof others, &others);
  // A write to a connection the server has closed then returns an error instead of ending the
  // program.
  signal(SIGPIPE, SIG_IGN);
  std::printf(
      "| database | learners | time | p50 | p99 | answers/s | errors | lost | doubled | live "
      "events | "
      "server VmHWM | server CPU |\n|---|---|---|---|---|---|---|---|---|---|---|---|\n");
  for (const Step& step : steps) {
    if (!RunStep(step, database, postgres)) break;
  }
  return 0;
}
