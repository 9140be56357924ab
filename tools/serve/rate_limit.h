// The rate of requests each address may make: a token bucket per address.
#pragma once

#include <chrono>
#include <map>
#include <mutex>
#include <string>

namespace serve {

class RateLimit {
 public:
  using Clock = std::chrono::steady_clock;
  // `per_second` requests a second on average, `burst` at once; a rate of 0 lets all through.
  RateLimit(double per_second, double burst) : rate_(per_second), burst_(burst) {}

  // Whether the address may make one more request now (and counts it when it may).
  bool Allow(const std::string& address, Clock::time_point now = Clock::now());

 private:
  struct Bucket {
    double tokens = 0;
    Clock::time_point at;
  };
  double rate_;
  double burst_;
  std::mutex mutex_;
  std::map<std::string, Bucket> buckets_;
  Clock::time_point swept_;
};

}  // namespace serve
