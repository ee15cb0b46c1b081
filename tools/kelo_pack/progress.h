#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace kelo::packtool {

/// A progress line on standard error for work that takes more than a second; silent when
/// standard error is not a terminal or the work ends sooner.
class TProgress {
  public:
    TProgress(std::string what, std::int64_t total);
    ~TProgress();
    TProgress(const TProgress&) = delete;
    TProgress& operator=(const TProgress&) = delete;

    /// `done` bytes of the whole are finished.
    void Update(std::int64_t done);

  private:
    std::string what_;
    std::int64_t total_;
    bool terminal_;
    bool shown_ = false;
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

}  // namespace kelo::packtool
