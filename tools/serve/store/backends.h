// The store's two databases behind OpenStore, and the schema's steps they share. The tests and
// the benchmark open them here to give a store its own list of steps or a size limit.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tools/serve/store/answer_store.h"

namespace serve {

// One step of the schema: from version - 1 to version, in each database's own dialect. Steps are
// applied in order at open, in one transaction, and are never changed once released: a new
// schema is a new step at the end.
struct Migration {
  int version = 0;
  std::string_view sqlite;
  std::string_view postgresql;
};
// The schema this program writes.
const std::vector<Migration>& SchemaSteps();

// The message a database whose schema is newer than the steps known gets.
std::string NewerSchemaMessage(int found, int known);
// Now, UTC, as 2027-01-02T19:15:17.123Z.
std::string UtcNow();

struct SqliteOptions {
  // Pages the database may grow to (0: SQLite's own limit): a full disk in miniature.
  std::int64_t max_page_count = 0;
};
std::unique_ptr<AnswerStore> OpenSqlite(const std::string& path,
                                        const std::vector<Migration>& steps = SchemaSteps(),
                                        const SqliteOptions& options = {});
std::unique_ptr<AnswerStore> OpenPostgres(const std::string& uri,
                                          const std::vector<Migration>& steps = SchemaSteps());

}  // namespace serve
