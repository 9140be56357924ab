// The server's promise under faults, with quiz-serve as a process of its own: killed with SIGKILL
// in the middle of a class, its database full, its PostgreSQL server restarted. Every answer it
// acknowledged must be in the database afterwards. Each test prints its figures.
#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <thread>

#include "tests/serve/postgres_server.h"
#include "tests/serve/server_fixture.h"
#include "tests/serve/server_process.h"
#include "tests/support/temp_dir.h"
#include "tools/serve/store/answer_store.h"

namespace serve_test {
namespace {

namespace fs = std::filesystem;

// The folder a server is started on. Database() names the file where the server keeps its answers
// when no --database is given, so a test can read it directly. dir must stay declared before path,
// which is initialised from it.
struct Folder {
  Folder() { std::ofstream(path / "test") << "x"; }
  std::string Database() const { return "sqlite:" + (path / ".quiz" / "answers.sqlite").string(); }
  testing_support::TempDir dir{"serve-faults"};
  fs::path path = dir.path();
};

// One batch as a page sends it: the status, and the ids acknowledged (0: no answer at all).
int Send(unsigned short port, const std::vector<results::AnswerRecord>& batch,
         std::vector<std::string>& acknowledged) {
  Response response;
  // A refused or broken connection says nothing of whether the batch was stored, so only ids from
  // a 200 are added.
  try {
    response =
        Exchange(port, RequestBytes("POST", "/api/answers", {"Content-Type: application/json"},
                                    results::BatchToJson(batch)));
  } catch (const std::exception&) {
    return 0;
  }
  if (response.status == 200) {
    const nlohmann::json body = nlohmann::json::parse(response.body);
    for (const auto& id : body["acknowledged"]) acknowledged.push_back(id);
  }
  return response.status;
}

// A number fixes the ids, so sending the same batch number again repeats the same ids. Batch 37 is
// Learner 7 in run 2, with ids b37-0, b37-1 and so on.
std::vector<results::AnswerRecord> Batch(int number, int size) {
  std::vector<results::AnswerRecord> batch;
  for (int i = 0; i < size; ++i) {
    results::AnswerRecord record = Record("b" + std::to_string(number) + "-" + std::to_string(i),
                                          "Learner " + std::to_string(number % 30), "test", i + 1);
    record.run = number / 30 + 1;
    batch.push_back(std::move(record));
  }
  return batch;
}

std::set<std::string> StoredIds(const std::string& url) {
  std::set<std::string> ids;
  // Reads through the store itself and not through the server, so the tests call it once the
  // server under test has ended.
  for (const serve::StoredAnswer& answer : serve::OpenStore(url)->Answers())
    ids.insert(answer.record.id);
  return ids;
}

TEST(ServerFaults, KilledMidClassKeepsEveryAcknowledgedAnswer) {
  Folder folder;
  std::mutex mutex;
  std::condition_variable changed;
  std::set<std::string> acknowledged;
  std::atomic<int> sent{0};
  {
    ServeProcess server({folder.path.string()});
    std::atomic<bool> going{true};
    // Four pages sending at once, as a class does, until the server is gone.
    std::vector<std::thread> pages;
    for (int page = 0; page < 4; ++page) {
      pages.emplace_back([&, page] {
        // Page 0 sends batches 0, 4, 8 and page 1 sends 1, 5, 9, so no two pages share a batch or
        // an id.
        for (int number = page; going; number += 4) {
          const auto batch = Batch(number, 20);
          sent += 20;
          std::vector<std::string> got;
          // No answer is taken to mean the server is gone, which is how a page ends after the
          // kill.
          if (Send(server.port(), batch, got) == 0) return;
          const std::lock_guard lock(mutex);
          acknowledged.insert(got.begin(), got.end());
          changed.notify_all();
        }
      });
    }
    bool enough = false;
    {
      std::unique_lock lock(mutex);
      // Waits for 2000 ids, 100 full batches, so that the kill lands while the pages are still
      // sending. The wait gives up the lock while it sleeps, or the pages could not record their
      // ids.
      enough = changed.wait_for(lock, std::chrono::seconds(30),
                                [&] { return acknowledged.size() >= 2000; });
    }
    server.Signal(SIGKILL);
    EXPECT_EQ(server.Wait(), -2);
    going = false;
    for (std::thread& page : pages) page.join();
    // Checked only after the joins: a failed ASSERT returns, and destroying a std::thread not yet
    // joined ends the whole process.
    ASSERT_TRUE(enough) << "waited for 2000 answers acknowledged; " << acknowledged.size()
                        << " came";
  }
  // Restarted on the same database, it starts and ends cleanly; then every acknowledged id is
  // there.
  ServeProcess again({folder.path.string()});
  again.Signal(SIGTERM);
  EXPECT_EQ(again.Wait(), 0) << again.output();
  const std::set<std::string> present = StoredIds(folder.Database());
  std::size_t missing = 0;
  // Looks one way only: the kill may come between the storing of a batch and its reply, so present
  // may hold ids that no page saw acknowledged.
  for (const std::string& id : acknowledged) missing += present.count(id) == 0;
  EXPECT_EQ(missing, 0u);
  std::cout << "kill -9: " << sent << " sent, " << acknowledged.size() << " acknowledged, "
            << present.size() << " present after the restart, " << missing
            << " acknowledged and missing\n";
}

TEST(ServerFaults, FullDiskIsAnswered503AndLosesNothing) {
  Folder folder;
  std::set<std::string> acknowledged;
  int batches = 0, unavailable = 0;
  std::vector<results::AnswerRecord> refused_batch;
  {
    // The database may not grow past 256 KiB.
    ServeProcess server({folder.path.string()}, 256 * 1024);
    // Goes on past the first refusal to the third, so a full database is met repeatedly; 2000
    // batches, 100,000 answers, is the limit should it never fill.
    for (int number = 0; number < 2000 && unavailable < 3; ++number) {
      const auto batch = Batch(number, 50);
      std::vector<std::string> got;
      const int status = Send(server.port(), batch, got);
      ++batches;
      if (status == 503) {
        ++unavailable;
        EXPECT_TRUE(got.empty());
        refused_batch = batch;
      } else {
        ASSERT_EQ(status, 200) << "batch " << number;
        acknowledged.insert(got.begin(), got.end());
      }
    }
    ASSERT_EQ(unavailable, 3) << "the database never filled up";
    EXPECT_EQ(Exchange(server.port(), RequestBytes("GET", "/api/class")).status, 200)
        << "the server stopped serving";
    server.Signal(SIGTERM);
    EXPECT_EQ(server.Wait(), 0) << server.output();
  }
  std::set<std::string> present = StoredIds(folder.Database());
  std::size_t missing = 0;
  for (const std::string& id : acknowledged) missing += present.count(id) == 0;
  EXPECT_EQ(missing, 0u);
  // With room again, the page's queue goes in.
  ServeProcess again({folder.path.string()});
  std::vector<std::string> got;
  EXPECT_EQ(Send(again.port(), refused_batch, got), 200);
  EXPECT_EQ(got.size(), refused_batch.size());
  std::cout << "full disk: " << batches << " batches, " << acknowledged.size()
            << " answers acknowledged, " << unavailable << " batches answered 503, " << missing
            << " acknowledged and missing\n";
}

TEST(ServerFaults, PostgresRestartedMidClassLosesNothing) {
  PostgresServer& postgres = PostgresServer::Shared();
  if (!postgres.Installed()) GTEST_SKIP() << postgres.Missing();
  ASSERT_TRUE(postgres.Available()) << postgres.Missing();
  Folder folder;
  const std::string url = postgres.NewDatabase();
  constexpr int kBatches = 300;
  std::set<std::string> acknowledged;
  int unavailable = 0, no_answer = 0;
  {
    ServeProcess server({"--database", url, folder.path.string()});
    // The restart runs while the batches go on.
    std::thread restart;
    for (int number = 0; number < kBatches; ++number) {
      if (number == kBatches / 3) restart = std::thread([&] { postgres.Restart(); });
      const auto batch = Batch(number, 25);
      // A page keeps its batch until it is acknowledged, and sends it again after a pause.
      for (int attempt = 0;; ++attempt) {
        // With 50 ms between attempts, 200 of them give the restart at least 10 seconds before the
        // test gives up on the batch.
        if (attempt == 200) {
          restart.join();
          FAIL() << "batch " << number << " never acknowledged";
        }
        std::vector<std::string> got;
        const int status = Send(server.port(), batch, got);
        if (status == 200) {
          acknowledged.insert(got.begin(), got.end());
          break;
        }
        // A 503 or no answer are the only failures accepted here; another status fails the test,
        // though the batch is still sent again.
        EXPECT_TRUE(status == 503 || status == 0) << "status " << status;
        (status == 503 ? unavailable : no_answer) += 1;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
    }
    // The restart must be over before StoredIds opens the database, which needs PostgreSQL
    // running.
    restart.join();
    server.Signal(SIGTERM);
    EXPECT_EQ(server.Wait(), 0) << server.output();
  }
  const std::set<std::string> present = StoredIds(url);
  EXPECT_EQ(acknowledged.size(), static_cast<std::size_t>(kBatches * 25));
  // Equal both ways here, unlike after the kill: each batch was sent until acknowledged, so
  // nothing may be stored beyond the 7500 ids. Both are sets, so an id stored twice would not
  // show.
  EXPECT_EQ(present, acknowledged);
  std::cout << "PostgreSQL restart: " << acknowledged.size() << " acknowledged, " << present.size()
            << " present, " << unavailable << " answers 503 and " << no_answer
            << " without answer during the restart\n";
}

}  // namespace
}  // namespace serve_test
