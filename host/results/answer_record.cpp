// The answer record's checks, its JSON form (through nlohmann::json) and its CSV row.
#include "host/results/answer_record.h"

#include <nlohmann/json.hpp>

#include "console/cp866.h"

namespace results {

namespace {

using nlohmann::json;

// Lengths are limits in UTF-8 bytes, not characters: 200 bytes hold 100 two-byte Cyrillic letters.
// Records already queued are checked against these limits again when read, so lowering one makes
// older lines unreadable as records.
constexpr std::size_t kMaxIdBytes = 64;
constexpr std::size_t kMaxNameBytes = 200;
constexpr std::size_t kMaxTextBytes = 4096;
constexpr std::int64_t kMaxCount = 1'000'000'000;
// Seven days, 604,800,000 ms.
constexpr std::int64_t kMaxMs = 7LL * 24 * 3600 * 1000;

// Whether the text is UTF-8 without control characters (C0, DEL and C1).
bool PlainText(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    const console::Utf8Step step = console::DecodeUtf8(text, at);
    if (step.kind != console::Utf8Step::Kind::kCharacter) return false;
    // Tabs and line breaks count as control characters and are refused as well; 0xA0, the no-break
    // space, is the first code accepted after the C1 range.
    if (step.code < 0x20 || (step.code >= 0x7F && step.code < 0xA0)) return false;
    at += step.length;
  }
  return true;
}

// The form shared by ids and device names: 1 to 64 ASCII characters. Compared by range and not
// with isalnum, so the locale has no say.
bool Token(std::string_view text) {
  if (text.empty() || text.size() > kMaxIdBytes) return false;
  for (const char c : text) {
    const bool ok = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                    c == '-' || c == '_' || c == '.';
    if (!ok) return false;
  }
  return true;
}

// Upper case is refused, so "abcdef12" passes and "ABCDEF12" does not. An odd number of digits is
// accepted.
bool Hex(std::string_view text) {
  if (text.size() < 8 || text.size() > 128) return false;
  for (const char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

// 2027-01-02T19:15:17.123Z: the shape, not the calendar.
bool Timestamp(std::string_view text) {
  // A 'd' stands for any digit and the other characters for themselves, 24 in all.
  // "2027-99-99T99:99:99.999Z" therefore passes, while a time without milliseconds fails on its
  // length.
  static constexpr std::string_view kShape = "dddd-dd-ddTdd:dd:dd.dddZ";
  if (text.size() != kShape.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (kShape[i] == 'd' ? !(text[i] >= '0' && text[i] <= '9') : text[i] != kShape[i]) return false;
  }
  return true;
}

// Returns the reason for refusal, or an empty string when the text is fine; CheckCount does the
// same. The length is tested before the text is decoded, so an overlong one is not scanned.
std::string CheckText(std::string_view field, std::string_view text, std::size_t max,
                      bool may_be_empty) {
  if (text.empty() && !may_be_empty) return std::string(field) + " is empty";
  if (text.size() > max) {
    return std::string(field) + " is longer than " + std::to_string(max) + " bytes";
  }
  if (!PlainText(text)) {
    return std::string(field) + " is not UTF-8 text without control characters";
  }
  return {};
}

// Both ends of the range are allowed.
std::string CheckCount(std::string_view field, std::int64_t value, std::int64_t low,
                       std::int64_t high) {
  if (value < low || value > high) {
    return std::string(field) + " is " + std::to_string(value) + ", not " + std::to_string(low) +
           " to " + std::to_string(high);
  }
  return {};
}

// The keys must match those that FromObject reads, or a queued line would no longer parse as a
// record. The order here does not reach the output: nlohmann::json keeps an object's keys sorted.
json ToObject(const AnswerRecord& r) {
  return json{{"id", r.id},
              {"learner", r.learner},
              {"device", r.device},
              {"test", r.test},
              {"fingerprint", r.fingerprint},
              {"run", r.run},
              {"position", r.position},
              {"topic", r.topic},
              {"question", r.question},
              {"question_text", r.question_text},
              {"candidate_1", r.candidates[0]},
              {"candidate_2", r.candidates[1]},
              {"candidate_3", r.candidates[2]},
              {"right", r.right},
              {"pressed", r.pressed},
              {"result", r.result},
              {"ms", r.ms},
              {"answered_at", r.answered_at}};
}

// Reads a field of the object into `out`; false (with the reason) when it is missing or of
// another type.
bool Take(const json& object, const char* key, std::string& out, std::string& reason) {
  // Uses find because a missing key then gives end() instead of an exception, and the type is
  // tested before get, which would throw on a mismatch.
  const auto it = object.find(key);
  if (it == object.end() || !it->is_string()) {
    reason = std::string(key) + " is missing or not a string";
    return false;
  }
  out = it->get<std::string>();
  return true;
}

bool Take(const json& object, const char* key, std::int64_t& out, std::string& reason) {
  const auto it = object.find(key);
  // Looks at how the number is written: 3 is accepted, 3.0 is a floating-point value to the parser
  // and is refused, as is "3" in quotes.
  if (it == object.end() || !it->is_number_integer()) {
    reason = std::string(key) + " is missing or not a whole number";
    return false;
  }
  out = it->get<std::int64_t>();
  return true;
}

std::optional<AnswerRecord> FromObject(const json& object, std::string& reason) {
  if (!object.is_object()) {
    reason = "a record is not a JSON object";
    return std::nullopt;
  }
  AnswerRecord r;
  // The chain stops at the first field that fails, so `reason` names that one. Keys not listed
  // here are ignored.
  const bool ok =
      Take(object, "id", r.id, reason) && Take(object, "device", r.device, reason) &&
      Take(object, "learner", r.learner, reason) && Take(object, "test", r.test, reason) &&
      Take(object, "fingerprint", r.fingerprint, reason) && Take(object, "run", r.run, reason) &&
      Take(object, "position", r.position, reason) && Take(object, "topic", r.topic, reason) &&
      Take(object, "question", r.question, reason) &&
      Take(object, "question_text", r.question_text, reason) &&
      Take(object, "candidate_1", r.candidates[0], reason) &&
      Take(object, "candidate_2", r.candidates[1], reason) &&
      Take(object, "candidate_3", r.candidates[2], reason) &&
      Take(object, "right", r.right, reason) && Take(object, "pressed", r.pressed, reason) &&
      Take(object, "result", r.result, reason) && Take(object, "ms", r.ms, reason) &&
      Take(object, "answered_at", r.answered_at, reason);
  if (!ok) return std::nullopt;
  // The fields have the right types by now; this checks their values. An empty reason means that
  // the record is accepted.
  reason = CheckRecord(r);
  if (!reason.empty()) return std::nullopt;
  return r;
}

// Whether a spreadsheet would leave the cell alone as it stands; CsvRow puts an apostrophe before
// those it would not.
bool Inert(std::string_view cell) {
  if (cell.empty()) return true;
  const char first = cell[0];
  if (first != '=' && first != '+' && first != '-' && first != '@' && first != '\t' &&
      first != '\r') {
    return true;
  }
  // A plain negative whole number stays a number.
  if (first == '-' && cell.size() > 1) {
    // "-3" is all digits after the sign and passes; "-3.5" and "-1+2" stop at a character that is
    // no digit, and a lone "-" does not get here.
    for (std::size_t i = 1; i < cell.size(); ++i) {
      if (cell[i] < '0' || cell[i] > '9') return false;
    }
    return true;
  }
  return false;
}

}  // namespace

// The one set of rules for a record, applied through FromObject both to batches and to lines read
// back from the queue file. Reports the first problem found, not a list of them.
std::string CheckRecord(const AnswerRecord& r) {
  if (!Token(r.id)) return "id is not 1 to 64 letters, digits, '-', '_' or '.'";
  if (!Token(r.device)) return "device is not 1 to 64 letters, digits, '-', '_' or '.'";
  if (!Hex(r.fingerprint)) return "fingerprint is not 8 to 128 lower-case hex digits";
  if (!Timestamp(r.answered_at))
    return "answered_at is not a UTC time like 2027-01-02T19:15:17.123Z";
  // The whole list of checks is worked out before the loop looks at it, so their order decides
  // only which reason is reported.
  for (const std::string& reason :
       {CheckText("learner", r.learner, kMaxNameBytes, false),
        CheckText("test", r.test, kMaxNameBytes, false),
        CheckText("question_text", r.question_text, kMaxTextBytes, true),
        CheckText("candidate_1", r.candidates[0], kMaxTextBytes, true),
        CheckText("candidate_2", r.candidates[1], kMaxTextBytes, true),
        CheckText("candidate_3", r.candidates[2], kMaxTextBytes, true),
        CheckCount("run", r.run, 1, kMaxCount), CheckCount("position", r.position, 1, 16384),
        CheckCount("topic", r.topic, 0, 16384), CheckCount("question", r.question, 0, 16384),
        CheckCount("right", r.right, 1, 3), CheckCount("pressed", r.pressed, 0, 3),
        CheckCount("ms", r.ms, 0, kMaxMs)}) {
    if (!reason.empty()) return reason;
  }
  // The result is derived again from the keys, so the two cannot disagree in an accepted record.
  // With right = 2, pressed 0 gives "quit", 2 gives "right" and 3 gives "wrong".
  const char* expected = r.pressed == 0 ? "quit" : r.pressed == r.right ? "right" : "wrong";
  if (r.result != expected) {
    return "result is \"" + r.result + "\" where the keys say \"" + expected + "\"";
  }
  return {};
}

// dump without an indent writes a single line and escapes line breaks inside strings, which the
// queue's one-line-per-record file depends on. It throws when a string is not valid UTF-8.
std::string ToJson(const AnswerRecord& record) {
  return ToObject(record).dump();
}

std::string BatchToJson(const std::vector<AnswerRecord>& records) {
  json list = json::array();
  for (const AnswerRecord& r : records) list.push_back(ToObject(r));
  return json{{"records", list}}.dump();
}

std::optional<ParsedBatch> ParseBatch(std::string_view body, std::string& error) {
  // The last argument turns exceptions off: bad JSON comes back as a discarded value, tested next.
  const json parsed = json::parse(body.begin(), body.end(), nullptr, false);
  if (parsed.is_discarded()) {
    error = "the body is not JSON";
    return std::nullopt;
  }
  // The order matters: operator[] on a const object requires the key to exist, so contains comes
  // first.
  if (!parsed.is_object() || !parsed.contains("records") || !parsed["records"].is_array()) {
    error = "the body has no array \"records\"";
    return std::nullopt;
  }
  ParsedBatch batch;
  for (const json& object : parsed["records"]) {
    std::string reason;
    // A bad object does not fail the batch; the others are still taken. An empty "records" array
    // gives an empty batch, not an error.
    if (std::optional<AnswerRecord> record = FromObject(object, reason)) {
      batch.records.push_back(std::move(*record));
    } else {
      // Stays empty when the object has no string "id", so the sender may get a refusal that it
      // cannot match to a record. An id given here may itself be the malformed field.
      std::string id;
      if (object.is_object() && object.contains("id") && object["id"].is_string()) {
        id = object["id"].get<std::string>();
      }
      batch.refused.emplace_back(std::move(id), std::move(reason));
    }
  }
  return batch;
}

// Writes both arrays even when they are empty.
std::string ReplyToJson(const BatchReply& reply) {
  json refused = json::array();
  for (const auto& [id, reason] : reply.refused)
    refused.push_back({{"id", id}, {"reason", reason}});
  return json{{"acknowledged", reply.acknowledged}, {"refused", refused}}.dump();
}

std::optional<BatchReply> ParseReply(std::string_view body) {
  const json parsed = json::parse(body.begin(), body.end(), nullptr, false);
  // Also covers a body that is not JSON, since a discarded value is no object.
  if (!parsed.is_object()) return std::nullopt;
  const auto acknowledged = parsed.find("acknowledged");
  const auto refused = parsed.find("refused");
  if (acknowledged == parsed.end() || !acknowledged->is_array()) return std::nullopt;
  BatchReply reply;
  // Unlike ParseBatch, one malformed entry fails the whole reply, so the caller does not act on
  // half of it.
  for (const json& id : *acknowledged) {
    if (!id.is_string()) return std::nullopt;
    reply.acknowledged.push_back(id.get<std::string>());
  }
  // "refused" may be left out and then means none; "acknowledged" may not.
  if (refused == parsed.end()) return reply;
  if (!refused->is_array()) return std::nullopt;
  for (const json& item : *refused) {
    if (!item.is_object() || !item.contains("id") || !item["id"].is_string()) return std::nullopt;
    const auto reason = item.find("reason");
    // The reason is optional: a missing one, or one that is not a string, becomes empty, and the
    // refusal itself still counts.
    reply.refused.emplace_back(
        item["id"].get<std::string>(),
        reason != item.end() && reason->is_string() ? reason->get<std::string>() : std::string());
  }
  return reply;
}

// The order is tied to kAnswerColumns by hand, so a column added there needs its cell at the same
// place here. The record's id is not among the cells.
std::vector<std::string> AnswerCells(const AnswerRecord& r) {
  return {r.learner,
          r.device,
          r.test,
          r.fingerprint,
          std::to_string(r.run),
          std::to_string(r.position),
          std::to_string(r.topic),
          std::to_string(r.question),
          r.question_text,
          r.candidates[0],
          r.candidates[1],
          r.candidates[2],
          std::to_string(r.right),
          r.pressed == 0 ? std::string() : std::to_string(r.pressed),
          r.result,
          std::to_string(r.ms),
          r.answered_at};
}

std::string CsvRow(const std::vector<std::string>& cells, char separator) {
  std::string row;
  for (std::size_t i = 0; i < cells.size(); ++i) {
    if (i > 0) row += separator;
    // The apostrophe goes in before the quoting is decided, so it ends up inside the quotes: =1,2
    // becomes '=1,2 and is written as "'=1,2".
    std::string cell = Inert(cells[i]) ? cells[i] : "'" + cells[i];
    // Tests the separator actually passed, so with ';' a cell holding a comma stays bare. Spaces
    // at either end are quoted too, as some readers trim bare cells.
    const bool quote =
        cell.find_first_of(std::string{separator, '"', '\r', '\n'}) != std::string::npos ||
        (!cell.empty() && (cell.front() == ' ' || cell.back() == ' '));
    if (!quote) {
      row += cell;
      continue;
    }
    row += '"';
    for (const char c : cell) {
      // A quote inside a quoted cell is doubled: a"b is written as "a""b".
      if (c == '"') row += '"';
      row += c;
    }
    row += '"';
  }
  row += "\r\n";
  return row;
}

}  // namespace results
