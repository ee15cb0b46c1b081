#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace kelo::packtool {

/// Whether progress lines show at all: --quiet turns them off. On by default.
void ShowProgress(bool shown);

/// A line on standard error naming the step of long work under way ("game 2 of 8 "飞机大战":
/// taking its picture from its screen"), for a step that takes seconds; it goes when the step
/// ends. Silent when standard error is not a terminal.
class TStepLine {
  public:
    explicit TStepLine(const std::string& text);
    ~TStepLine();
    TStepLine(const TStepLine&) = delete;
    TStepLine& operator=(const TStepLine&) = delete;

  private:
    bool shown_ = false;
};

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
