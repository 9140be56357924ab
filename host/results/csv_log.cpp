// The CSV answer log: one descriptor opened for appending, a row written and synced per answer.
#include "host/results/csv_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "host/native/fd_io.h"

namespace results {

// The header is written only into an empty file, so a second run adds rows under the first one's
// header. A throwing constructor runs no destructor, which is why the descriptor is closed by hand
// here.
CsvLog::CsvLog(const std::string& path) {
  fd_ = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd_ < 0) throw CsvLogError("cannot open " + path + ": " + std::strerror(errno));
  struct stat facts {};
  if (fstat(fd_, &facts) == 0 && facts.st_size == 0) {
    const std::vector<std::string> header(kAnswerColumns.begin(), kAnswerColumns.end());
    if (!host::WriteAll(fd_, std::string(kUtf8Bom) + CsvRow(header))) {
      // close may change errno, so the reason is saved first.
      const int saved = errno;
      close(fd_);
      throw CsvLogError("cannot write " + path + ": " + std::strerror(saved));
    }
  }
}

CsvLog::~CsvLog() {
  if (fd_ >= 0) close(fd_);
}

void CsvLog::Append(const AnswerRecord& record) {
  // A failed write skips the sync; either failure counts the answer once.
  if (!host::WriteAll(fd_, CsvRow(AnswerCells(record))) || fdatasync(fd_) != 0) ++lost_;
}

}  // namespace results
