// The token buckets of the addresses, kept in one map under a lock; full buckets are dropped now
// and then so that the map holds only the addresses seen lately.
#include "tools/serve/rate_limit.h"

#include <algorithm>

namespace serve {

bool RateLimit::Allow(const std::string& address, Clock::time_point now) {
  if (rate_ <= 0) return true;
  const std::lock_guard lock(mutex_);
  if (now - swept_ > std::chrono::minutes(1)) {
    std::erase_if(buckets_, [&](const auto& entry) {
      const double seconds = std::chrono::duration<double>(now - entry.second.at).count();
      return entry.second.tokens + seconds * rate_ >= burst_;
    });
    swept_ = now;
  }
  auto [it, added] = buckets_.try_emplace(address, Bucket{burst_, now});
  Bucket& bucket = it->second;
  if (!added) {
    const double seconds = std::chrono::duration<double>(now - bucket.at).count();
    bucket.tokens = std::min(burst_, bucket.tokens + seconds * rate_);
    bucket.at = now;
  }
  if (bucket.tokens < 1) return false;
  bucket.tokens -= 1;
  return true;
}

}  // namespace serve
