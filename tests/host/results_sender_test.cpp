// The answers' way to a class server: the queue file (kept across programs, a line cut off by a
// crash skipped), the sender (retries until acknowledged, refused records dropped, batches within
// the server's limits), and whole runs with `--results`: to a CSV file, to the class server when
// it comes up late, and from a program killed mid-run whose queue the next start sends.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <boost/asio/ip/tcp.hpp>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "host/results/results_output.h"
#include "tests/quiz/quiz_fixture.h"
#include "tests/support/program_run.h"
#include "tests/support/sample_answer.h"
#include "tests/support/self_signed.h"
#include "tools/serve/server.h"
#include "tools/serve/store/answer_store.h"
#include "tools/serve/token.h"

namespace {

namespace net = boost::asio;
using tcp = net::ip::tcp;
using std::chrono::milliseconds;
using testing_support::ReadFile;
using testing_support::WriteFile;

// A folder of its own for each test, removed at the end.
struct Scratch {
  std::filesystem::path path;
  Scratch() {
    std::string name = testing::TempDir() + "quiz-results-XXXXXX";
    path = mkdtemp(name.data());
  }
  ~Scratch() { std::filesystem::remove_all(path); }
};

// The sample answer numbered N in its id and its question, at a position within a run.
results::AnswerRecord Record(int n) {
  results::AnswerRecord r = testing_support::SampleAnswer();
  r.id = "id" + std::to_string(n);
  r.position = 1 + n % 100;
  r.question_text = "Q" + std::to_string(n);
  return r;
}

std::vector<std::string> Ids(const std::vector<results::AnswerRecord>& records) {
  std::vector<std::string> ids;
  for (const results::AnswerRecord& r : records) ids.push_back(r.id);
  return ids;
}

// Waits for a state, giving up with the caller's description after 10 s.
template <typename Ready>
void WaitFor(const char* what, Ready ready) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!ready()) {
    ASSERT_LT(std::chrono::steady_clock::now(), until) << "gave up waiting for " << what;
    std::this_thread::sleep_for(milliseconds(5));
  }
}

TEST(ServerAddress, FromTheAddressAClassServerPrints) {
  struct Case {
    const char* url;
    const char* host;  // nullptr: refused
    const char* port;
    const char* path;
    bool secure = false;
  };
  const Case cases[] = {
      {"http://192.168.1.5:8080/", "192.168.1.5", "8080", "/"},
      {"http://school.example", "school.example", "80", "/"},
      {"http://[::1]:8080/class", "::1", "8080", "/class/"},
      {"http://h:65535/", "h", "65535", "/"},
      {"https://h:8080/", "h", "8080", "/", true},
      {"https://school.example/class/", "school.example", "443", "/class/", true},
      {"https:/h:8080/", nullptr, "", ""},
      {"ftp://h:8080/", nullptr, "", ""},
      {"http://:8080/", nullptr, "", ""},
      {"http://h:0/", nullptr, "", ""},
      {"http://h:65536/", nullptr, "", ""},
      {"http://h:80x/", nullptr, "", ""},
      {"http://[::1/", nullptr, "", ""},
      {"answers.csv", nullptr, "", ""},
  };
  for (const Case& c : cases) {
    const std::optional<results::ServerAddress> address = results::ParseServerAddress(c.url);
    if (c.host == nullptr) {
      EXPECT_FALSE(address) << c.url;
      continue;
    }
    ASSERT_TRUE(address) << c.url;
    EXPECT_EQ(address->host, c.host) << c.url;
    EXPECT_EQ(address->port, c.port) << c.url;
    EXPECT_EQ(address->path, c.path) << c.url;
    EXPECT_EQ(address->secure, c.secure) << c.url;
  }
}

TEST(AnswerQueue, KeepsRecordsAcrossProgramsUntilRemoved) {
  Scratch scratch;
  const auto file = scratch.path / "state" / "answers.jsonl";
  {
    results::AnswerQueue queue(file);
    for (int n = 1; n <= 3; ++n) queue.Add(Record(n));
  }
  // A crash cut the next line off in the middle.
  WriteFile(file, ReadFile(file) + "{\"id\":\"cut");
  results::AnswerQueue queue(file);
  queue.Add(Record(4));
  EXPECT_EQ(queue.Size(), 4u);
  EXPECT_EQ(Ids(queue.Oldest(2, 1 << 20)), (std::vector<std::string>{"id1", "id2"}));
  // The byte limit takes fewer, but one at least.
  EXPECT_EQ(queue.Oldest(10, 1).size(), 1u);
  EXPECT_EQ(queue.Oldest(10, 2 * results::ToJson(Record(1)).size() + 2).size(), 2u);
  queue.Remove({"id1", "id3"});
  EXPECT_EQ(Ids(queue.Oldest(10, 1 << 20)), (std::vector<std::string>{"id2", "id4"}));
  EXPECT_EQ(ReadFile(file).find("cut"), std::string::npos);
}

// A transport with scripted answers; each post is kept.
struct ScriptedTransport : results::Transport {
  std::mutex mutex;
  std::deque<std::function<results::Reply(const results::ParsedBatch&)>> script;
  std::vector<std::vector<std::string>> posted;
  std::function<results::Reply(const results::ParsedBatch&)> otherwise;

  results::Reply Post(const std::string& body) override {
    std::string error;
    const std::optional<results::ParsedBatch> batch = results::ParseBatch(body, error);
    EXPECT_TRUE(batch) << error;
    EXPECT_LE(body.size(), results::kMaxBatchBytes);
    std::lock_guard<std::mutex> guard(mutex);
    posted.push_back(Ids(batch->records));
    auto answer = otherwise;
    if (!script.empty()) {
      answer = script.front();
      script.pop_front();
    }
    return answer(*batch);
  }
  std::size_t Posts() {
    std::lock_guard<std::mutex> guard(mutex);
    return posted.size();
  }
};

results::Reply Acknowledge(const results::ParsedBatch& batch) {
  results::BatchReply reply;
  reply.acknowledged = Ids(batch.records);
  return {200, results::ReplyToJson(reply), ""};
}

constexpr results::SenderTiming kQuick{milliseconds(1), milliseconds(8)};

// A queue in a scratch folder and a sender to it with TIMING, over a transport that acknowledges
// every post its script does not answer otherwise.
struct AcknowledgedSender {
  static std::unique_ptr<ScriptedTransport> Acknowledging() {
    auto transport = std::make_unique<ScriptedTransport>();
    transport->otherwise = Acknowledge;
    return transport;
  }
  explicit AcknowledgedSender(results::SenderTiming timing)
      : sender(queue, std::move(owned), timing) {}

  Scratch scratch;
  results::AnswerQueue queue{scratch.path / "q.jsonl"};
  std::unique_ptr<ScriptedTransport> owned = Acknowledging();
  ScriptedTransport& t = *owned;
  results::Sender sender;
};

TEST(Sender, RetriesUntilAcknowledgedAndDropsWhatIsRefused) {
  Scratch scratch;
  results::AnswerQueue queue(scratch.path / "q.jsonl");
  for (int n = 1; n <= 3; ++n) queue.Add(Record(n));
  auto transport = std::make_unique<ScriptedTransport>();
  ScriptedTransport& t = *transport;
  using results::Reply;
  t.script = {
      [](auto&) {
        return Reply{0, "", "connecting: Connection refused"};
      },  // no server
      [](auto&) {
        return Reply{503, R"({"error":"disk full"})", ""};
      },  // cannot commit
      [](auto&) {
        return Reply{429, "", ""};
      },  // too many requests
      [](auto&) {
        return Reply{200, "not json", ""};
      },  // no reply
      [](auto&) {
        return Reply{200, R"({"acknowledged":["other"]})", ""};
      },  // none of the batch
      // id2 kept, id3 refused; id1 left for the next post.
      [](auto&) {
        return Reply{200, R"({"acknowledged":["id2"],"refused":[{"id":"id3","reason":"x"}]})", ""};
      },
  };
  t.otherwise = Acknowledge;
  results::Sender sender(queue, std::move(transport), kQuick);
  WaitFor("an empty queue", [&] { return queue.Size() == 0; });
  EXPECT_TRUE(sender.Finish(milliseconds(1000)));
  ASSERT_EQ(t.posted.size(), 7u);
  for (std::size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(t.posted[i], (std::vector<std::string>{"id1", "id2", "id3"})) << "post " << i;
  }
  EXPECT_EQ(t.posted[6], (std::vector<std::string>{"id1"}));
}

TEST(Sender, SendsALongQueueInBatchesWithinTheLimits) {
  Scratch scratch;
  results::AnswerQueue queue(scratch.path / "q.jsonl");
  for (int n = 0; n < 1200; ++n) {
    results::AnswerRecord r = Record(n);
    r.question_text = std::string(300, 'x');  // 1200 of these pass 256 KiB
    queue.Add(r);
  }
  auto transport = std::make_unique<ScriptedTransport>();
  ScriptedTransport& t = *transport;
  t.otherwise = Acknowledge;
  results::Sender sender(queue, std::move(transport), kQuick);
  WaitFor("an empty queue", [&] { return queue.Size() == 0; });
  sender.Finish(milliseconds(1000));
  std::vector<std::string> all;
  for (const auto& batch : t.posted) {
    EXPECT_LE(batch.size(), results::kMaxBatchRecords);
    all.insert(all.end(), batch.begin(), batch.end());
  }
  EXPECT_GT(t.posted.size(), 2u);
  ASSERT_EQ(all.size(), 1200u);
  for (int n = 0; n < 1200; ++n) EXPECT_EQ(all[n], "id" + std::to_string(n));
}

// New records wake the sender at once, and the end of the program sends what is left without
// waiting out a retry.
TEST(Sender, SendsEachNewRecordAndTheRestAtTheEnd) {
  AcknowledgedSender rig({milliseconds(60'000), milliseconds(60'000)});
  rig.queue.Add(Record(1));
  rig.sender.Wake();
  WaitFor("the first record sent", [&] { return rig.queue.Size() == 0; });
  rig.t.script = {[](auto&) { return results::Reply{503, "", ""}; }};
  rig.queue.Add(Record(2));
  rig.sender.Wake();
  WaitFor("the second record's failed post", [&] { return rig.t.Posts() == 2; });
  WaitFor("the failure told",
          [&] { return rig.sender.LastFailure() == "the server answered 503"; });
  EXPECT_TRUE(rig.sender.Finish(milliseconds(5000)));
  EXPECT_EQ(rig.t.posted.back(), (std::vector<std::string>{"id2"}));
  EXPECT_EQ(rig.sender.LastFailure(), "") << "a failure outlived the post that succeeded";
}

// The program ends right after an answer: the sender, idle with an empty queue a moment ago,
// still sends it.
TEST(Sender, SendsARecordQueuedJustBeforeTheEnd) {
  AcknowledgedSender rig(kQuick);
  rig.queue.Add(Record(1));
  rig.sender.Wake();
  WaitFor("the first record sent", [&] { return rig.queue.Size() == 0; });
  WaitFor("the sender's first post", [&] { return rig.t.Posts() == 1; });
  rig.queue.Add(Record(2));
  rig.sender.Wake();
  EXPECT_TRUE(rig.sender.Finish(milliseconds(5000)));
  EXPECT_EQ(rig.queue.Size(), 0u);
}

// The class server itself on 127.0.0.1, with an SQLite database in `root`.
// With `tls`, it serves https with the certificate of testing_support::WriteSelfSigned, in
// root/cert.pem.
class ClassServer {
 public:
  explicit ClassServer(const std::filesystem::path& root, unsigned short port, bool tls = false) {
    std::filesystem::create_directories(root / "class");
    store_ = serve::OpenStore("sqlite:" + (root / "answers.sqlite").string());
    serve::ServerOptions options;
    options.host = "127.0.0.1";
    options.port = port;
    options.folder = root / "class";
    options.token = serve::MakeToken();
    options.rate = 0;
    if (tls) {
      testing_support::WriteSelfSigned(root / "cert.pem", root / "key.pem");
      options.cert_file = (root / "cert.pem").string();
      options.key_file = (root / "key.pem").string();
    }
    server_ = std::make_unique<serve::Server>(options, *store_);
    server_->Start();
  }
  ~ClassServer() { server_->Stop(); }

  std::vector<results::AnswerRecord> Kept() {
    std::vector<results::AnswerRecord> kept;
    for (const serve::StoredAnswer& answer : store_->Answers()) kept.push_back(answer.record);
    return kept;
  }

 private:
  std::unique_ptr<serve::AnswerStore> store_;
  std::unique_ptr<serve::Server> server_;
};

// A port on 127.0.0.1 that nothing listens on (until a server takes it).
unsigned short FreePort() {
  net::io_context io;
  tcp::acceptor acceptor(io, tcp::endpoint(net::ip::make_address("127.0.0.1"), 0));
  return acceptor.local_endpoint().port();
}

// A quiz of the 3 x 2 test played with `keys`, Ann's answers recorded to `target`, with the
// device id and any queue in scratch/state.
struct PlayedTest {
  PlayedTest(const Scratch& scratch, const std::string& target, const std::string& keys,
             milliseconds last_send = results::ResultsSettings{}.last_send) {
    results::ResultsSettings settings;
    settings.target = target;
    settings.learner = "Ann";
    settings.state_folder = scratch.path / "state";
    settings.timing = kQuick;
    settings.last_send = last_send;
    run.AddTest("3,2\r\n", quiz_testing::GridItems(3, 2));
    run.host.SetInput(keys);
    output.emplace(settings, run.file_system);
    run.options.observer = &output->Observer();
    run.Run();
  }
  quiz_testing::QuizRun run;
  std::optional<results::ResultsOutput> output;
};

// Seven answers: the first run's six right ones, a key at its end, and a quit at the second
// run's first question.
const std::string kSevenAnswers = "\r\r" + std::string(6, 'z') + "x" + "q" + "q\r";

TEST(ResultsToAServer, EveryAnswerArrivesOnceWhenTheServerComesUpLate) {
  Scratch scratch;
  const unsigned short port = FreePort();
  PlayedTest played(scratch, "http://127.0.0.1:" + std::to_string(port) + "/", kSevenAnswers);

  ClassServer server(scratch.path / "server", port);
  WaitFor("7 answers at the server", [&] { return server.Kept().size() >= 7; });
  EXPECT_EQ(played.output->Finish(), "");
  const std::vector<results::AnswerRecord> kept = server.Kept();
  ASSERT_EQ(kept.size(), 7u);
  std::set<std::string> ids;
  for (const results::AnswerRecord& r : kept) ids.insert(r.id);
  EXPECT_EQ(ids.size(), kept.size());
  for (std::size_t i = 0; i < kept.size(); ++i) {
    EXPECT_EQ(kept[i].learner, "Ann");
    EXPECT_EQ(kept[i].run, i < 6 ? 1 : 2);
    EXPECT_EQ(kept[i].position, i < 6 ? int(i) + 1 : 1);
    EXPECT_EQ(kept[i].result, i < 6 ? "right" : "quit");
  }
}

// Over https the answers go only to a server whose certificate chains to one trusted (here the
// file SSL_CERT_FILE names, as a teacher's own certificate is trusted) and names the host of
// the address; otherwise they stay queued, and the end says why.
TEST(ResultsToAServer, OverHttpsOnlyToACertificateTrustedForTheAddress) {
  struct Case {
    const char* name;
    const char* host;
    bool trusted;
    const char* why;  // nullptr: every answer arrives
  };
  const Case cases[] = {
      {"trusted, for its address", "127.0.0.1", true, nullptr},
      {"not trusted", "127.0.0.1", false, "certificate verify failed"},
      {"trusted, for another host", "localhost", true, "certificate verify failed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scratch scratch;
    const unsigned short port = FreePort();
    ClassServer server(scratch.path / "server", port, true);
    // A certificate of its own, which signed nothing the server shows, stands for the system's.
    testing_support::WriteSelfSigned(scratch.path / "other.pem", scratch.path / "other-key.pem");
    const auto trusted =
        c.trusted ? scratch.path / "server" / "cert.pem" : scratch.path / "other.pem";
    ASSERT_EQ(setenv("SSL_CERT_FILE", trusted.c_str(), 1), 0);
    ASSERT_EQ(setenv("SSL_CERT_DIR", scratch.path.c_str(), 1), 0);
    PlayedTest played(scratch, std::string("https://") + c.host + ":" + std::to_string(port) + "/",
                      kSevenAnswers, milliseconds(10'000));
    if (c.why == nullptr) {
      WaitFor("7 answers at the server", [&] { return server.Kept().size() >= 7; });
      EXPECT_EQ(played.output->Finish(), "");
      EXPECT_EQ(server.Kept().size(), 7u);
    } else {
      const std::string told = played.output->Finish();
      EXPECT_NE(told.find("answers not yet sent (the last try: the secure connection: "),
                std::string::npos)
          << told;
      EXPECT_NE(told.find(c.why), std::string::npos) << told;
      EXPECT_NE(told.find("answers-https-"), std::string::npos) << told;
      EXPECT_TRUE(server.Kept().empty());
    }
  }
}

// quiz --headless --results URL with its keys from a pipe, its state in `state`.
struct QuizProcess {
  pid_t pid = -1;
  int keys = -1;
  QuizProcess(const std::filesystem::path& state, const std::string& url,
              const std::filesystem::path& scratch) {
    int input[2];
    if (pipe2(input, O_CLOEXEC) != 0) return;
    testing_support::Start start;
    start.argv = {QUIZ_BINARY, "--headless", "--results", url, "--learner", "Ann", QUIZ_EXAMPLES};
    std::vector<std::string> environment = {"XDG_STATE_HOME=" + state.string(),
                                            "PATH=/usr/bin:/bin", "HOME=" + scratch.string()};
    start.environment = environment;
    start.directory = scratch.string();
    start.input = input[0];
    start.output = testing_support::OpenOutput(scratch / "out");
    start.error = testing_support::OpenOutput(scratch / "err");
    pid = testing_support::StartProgram(start);
    keys = input[1];
  }
  ~QuizProcess() {
    if (keys >= 0) close(keys);
  }
  void Type(const std::string& bytes) {
    ASSERT_EQ(write(keys, bytes.data(), bytes.size()), ssize_t(bytes.size()));
  }
};

std::size_t LinesOf(const std::filesystem::path& file) {
  const std::string bytes = ReadFile(file);
  return static_cast<std::size_t>(std::count(bytes.begin(), bytes.end(), '\n'));
}

TEST(ResultsToAServer, AProgramKilledMidRunLeavesItsAnswersForTheNextStart) {
  Scratch scratch;
  const unsigned short port = FreePort();
  const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/";
  const auto queue =
      scratch.path / "quiz" / ("answers-127.0.0.1-" + std::to_string(port) + ".jsonl");
  {
    QuizProcess quiz(scratch.path, url, scratch.path);
    ASSERT_GT(quiz.pid, 0);
    // The title, the sample test, then three answers (a wrong one's notice takes a key more).
    quiz.Type("\r\r");
    for (int answered = 0; answered < 3; ++answered) {
      quiz.Type("1");
      WaitFor("an answer in the queue file",
              [&] { return LinesOf(queue) > std::size_t(answered); });
      quiz.Type(" ");
    }
    kill(quiz.pid, SIGKILL);
    testing_support::WaitForProgram(quiz.pid, std::chrono::steady_clock::now());
  }
  const std::size_t queued = LinesOf(queue);
  ASSERT_GE(queued, 3u);
  std::set<std::string> ids;
  {
    results::AnswerQueue reader(queue);
    for (const auto& r : reader.Oldest(100, 1 << 20)) ids.insert(r.id);
  }
  ASSERT_EQ(ids.size(), queued);

  ClassServer server(scratch.path / "server", port);
  QuizProcess next(scratch.path, url, scratch.path);
  close(next.keys);  // the end of its keys ends the program at once
  next.keys = -1;
  EXPECT_EQ(testing_support::WaitForProgram(next.pid, std::chrono::steady_clock::now()), 0);
  std::multiset<std::string> arrived;
  for (const results::AnswerRecord& r : server.Kept()) arrived.insert(r.id);
  EXPECT_EQ(arrived, std::multiset<std::string>(ids.begin(), ids.end()));
  EXPECT_EQ(LinesOf(queue), 0u);
}

TEST(ResultsToAFile, AppendsARowPerAnswerUnderOneHeader) {
  Scratch scratch;
  const auto csv = scratch.path / "answers.csv";
  for (int program = 0; program < 2; ++program) {
    PlayedTest played(scratch, csv.string(), "\r\r" + std::string(2, 'z') + "q" + "q\r");
    EXPECT_EQ(played.output->Finish(), "");
  }
  const std::string text = ReadFile(csv);
  const std::vector<std::string> header(results::kAnswerColumns.begin(),
                                        results::kAnswerColumns.end());
  ASSERT_EQ(text.rfind(std::string(results::kUtf8Bom) + results::CsvRow(header), 0), 0u);
  std::vector<std::string> rows;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = text.find("\r\n", at);
    rows.push_back(text.substr(at, end - at));
    at = end + 2;
  }
  ASSERT_EQ(rows.size(), 1u + 2 * 3);
  for (std::size_t i = 1; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i].rfind("Ann,", 0), 0u) << rows[i];
    EXPECT_NE(rows[i].find(i % 3 == 0 ? ",,quit," : ",right,"), std::string::npos) << rows[i];
  }
}

TEST(ResultsOptions, RefusedBeforeTheQuizStarts) {
  Scratch scratch;
  struct Case {
    std::vector<std::string> args;
    int status;
    const char* told;
  };
  const Case cases[] = {
      {{"--learner", "Ann"}, 64, "--learner goes with --results"},
      {{"--results"}, 64, "--results needs"},
      {{"--results", "http://127.0.0.1:0/"}, 1, "no class server address"},
      {{"--results", "https://127.0.0.1:0/"}, 1, "no class server address"},
      {{"--results", (scratch.path / "none" / "a.csv").string()}, 1, "cannot open"},
      {{"--results", (scratch.path / "a.csv").string(), "--learner", "a\tb"}, 1, "learner"},
  };
  for (const Case& c : cases) {
    testing_support::Start start;
    start.argv = {QUIZ_BINARY, "--headless"};
    start.argv.insert(start.argv.end(), c.args.begin(), c.args.end());
    start.environment = std::vector<std::string>{"XDG_STATE_HOME=" + scratch.path.string()};
    start.directory = scratch.path.string();
    const testing_support::Ended ended = testing_support::RunToEnd(start, scratch.path);
    EXPECT_EQ(ended.status, c.status) << c.args.back();
    EXPECT_NE(ended.err.find(c.told), std::string::npos) << ended.err;
    EXPECT_EQ(ended.out, "");
  }
}

}  // namespace
