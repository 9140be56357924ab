// Opens the store a URL names, and the schema both databases share.
#include "tools/serve/store/answer_store.h"

#include <time.h>

#include <chrono>
#include <cstdio>

#include "tools/serve/store/backends.h"

namespace serve {

// Picks a database backend from a URL's prefix and supplies what the backends share: the schema
// steps, the refusal text and the timestamp. OpenStore passes no steps, so each backend falls back
// on SchemaSteps() as its default argument. On opening, the PostgreSQL store compares the last
// step's version with the one recorded in the database, then runs the steps above it or refuses
// with NewerSchemaMessage. Both dialects of a step must give the same column names, because rows
// are read by one common column order.
const std::vector<Migration>& SchemaSteps() {
  // Every answer stays in one table: an archived one keeps its row with archived_at set, so
  // that a resend of an archived id is still known and not kept again.
  static const std::vector<Migration> steps = {
      {1,
       R"(CREATE TABLE answers (
            seq INTEGER PRIMARY KEY AUTOINCREMENT,
            id TEXT NOT NULL UNIQUE,
            device TEXT NOT NULL,
            learner TEXT NOT NULL,
            test TEXT NOT NULL,
            fingerprint TEXT NOT NULL,
            run INTEGER NOT NULL,
            position INTEGER NOT NULL,
            topic INTEGER NOT NULL,
            question INTEGER NOT NULL,
            question_text TEXT NOT NULL,
            candidate_1 TEXT NOT NULL,
            candidate_2 TEXT NOT NULL,
            candidate_3 TEXT NOT NULL,
            right_candidate INTEGER NOT NULL,
            pressed INTEGER NOT NULL,
            result TEXT NOT NULL,
            ms INTEGER NOT NULL,
            answered_at TEXT NOT NULL,
            received_at TEXT NOT NULL,
            archived_at TEXT);
          CREATE INDEX answers_live ON answers (test, seq) WHERE archived_at IS NULL;)",
       R"(CREATE TABLE answers (
            seq BIGINT GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
            id TEXT NOT NULL UNIQUE,
            device TEXT NOT NULL,
            learner TEXT NOT NULL,
            test TEXT NOT NULL,
            fingerprint TEXT NOT NULL,
            run BIGINT NOT NULL,
            position BIGINT NOT NULL,
            topic BIGINT NOT NULL,
            question BIGINT NOT NULL,
            question_text TEXT NOT NULL,
            candidate_1 TEXT NOT NULL,
            candidate_2 TEXT NOT NULL,
            candidate_3 TEXT NOT NULL,
            right_candidate BIGINT NOT NULL,
            pressed BIGINT NOT NULL,
            result TEXT NOT NULL,
            ms BIGINT NOT NULL,
            answered_at TEXT NOT NULL,
            received_at TEXT NOT NULL,
            archived_at TEXT);
          CREATE INDEX answers_live ON answers (test, seq) WHERE archived_at IS NULL;)"},
  };
  // The list is static, so the reference stays valid after the call. PostgreSQL takes
  // back().version as the version known, so the highest step must stay last.
  return steps;
}

// PostgreSQL throws this as StoreRefused before any step runs, for example with found 2 and known
// 1.
std::string NewerSchemaMessage(int found, int known) {
  return "the answer database's schema is version " + std::to_string(found) +
         ", newer than this quiz-serve knows (" + std::to_string(known) +
         "): use a newer quiz-serve, or another database";
}

std::string UtcNow() {
  const auto now = std::chrono::system_clock::now();
  // Seconds and milliseconds both come from this one count, so they cannot disagree: 1500 gives
  // second 1 and .500.
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch());
  const time_t seconds = static_cast<time_t>(ms.count() / 1000);
  tm parts{};
  // Fills the caller's own tm, not a shared static one, as Keep calls this before taking its lock.
  gmtime_r(&seconds, &parts);
  char text[64];
  // tm_year counts from 1900 and tm_mon from 0. Zero-padded fields make text order match time
  // order.
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", parts.tm_year + 1900,
                parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec,
                static_cast<int>(ms.count() % 1000));
  return text;
}

std::unique_ptr<AnswerStore> OpenStore(const std::string& url) {
  constexpr std::string_view kSqlite = "sqlite:";
  // A bare "sqlite:" with no path falls through to the throw; "sqlite:a.db" opens "a.db".
  if (url.starts_with(kSqlite) && url.size() > kSqlite.size()) {
    return OpenSqlite(url.substr(kSqlite.size()));
  }
  // The URL goes on whole, prefix included, since libpq parses it itself.
  if (url.starts_with("postgresql://") || url.starts_with("postgres://")) return OpenPostgres(url);
  // The URL is not repeated: it may hold a password.
  throw std::invalid_argument("the database URL is neither sqlite:PATH nor postgresql://...");
}

}  // namespace serve
