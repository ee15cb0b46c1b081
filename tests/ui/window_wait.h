#pragma once

namespace kelo::test {

/// How long a test waits for a window to be shown or activated. Generous on purpose: on a busy
/// machine the web engine starting beside the first show can hold it up for seconds, and a
/// window that never comes still fails the test.
constexpr int kWindowWaitMs = 30000;

}  // namespace kelo::test
