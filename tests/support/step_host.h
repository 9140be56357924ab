// A fake host that runs a program step by step, as a person at a terminal would: each step's
// keys are given once the screen has settled after the step before, and the cells are kept at
// each settled point. The end-to-end tests compare these cells with what a real terminal shows.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/fake_host.h"

namespace testing_support {

class StepHost : public FakeHost {
 public:
  // Thrown at the settled point after the last step, when the program has not ended by then.
  struct Finished : std::runtime_error {
    Finished() : std::runtime_error("every step given") {}
  };

  // Each step as the bytes a terminal sends (decoded as the terminal back end decodes them).
  explicit StepHost(const std::vector<std::string>& steps);

  // The cells at each settled point: before the first step's keys, after each step's.
  const std::vector<console::Cells>& Snapshots() const { return snapshots_; }
  // The pixels at the same points.
  const std::vector<console::Pixels>& PixelSnapshots() const { return pixel_snapshots_; }

  void WaitUntil(Nanos deadline) override;

 private:
  std::vector<std::vector<KeyEvent>> steps_;
  std::size_t next_ = 0;
  std::vector<console::Cells> snapshots_;
  std::vector<console::Pixels> pixel_snapshots_;
  int seen_changes_ = -1;
  long quiet_waits_ = 0;
  Nanos quiet_since_ = 0;
};

}  // namespace testing_support
