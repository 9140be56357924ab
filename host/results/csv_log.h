// The answers of one machine in a CSV file of its own (quiz --results FILE.csv): a row per answer
// appended as it is given, the byte order mark and the header row first when the file is new.
#pragma once

#include <stdexcept>
#include <string>

#include "host/results/answer_record.h"

namespace results {

// The file cannot be opened for appending.
struct CsvLogError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class CsvLog {
 public:
  // Opens (or makes) the file now, so that a name that cannot be written is told before the quiz
  // starts; raises CsvLogError.
  explicit CsvLog(const std::string& path);
  ~CsvLog();
  CsvLog(const CsvLog&) = delete;
  CsvLog& operator=(const CsvLog&) = delete;

  // Appends the record's row and syncs it; a row that cannot be written is counted (the quiz goes
  // on) and is told at the end.
  void Append(const AnswerRecord& record);
  int Lost() const { return lost_; }

 private:
  int fd_ = -1;
  int lost_ = 0;
};

}  // namespace results
