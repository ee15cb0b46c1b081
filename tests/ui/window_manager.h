#pragma once

#include <QProcess>
#include <QStandardPaths>

namespace kelo::test {

/// A window manager (openbox) on the test's display, for as long as the object lives: it
/// frames windows, closes the active one on Alt+F4 and on a close request, and gives a window
/// the whole screen when it asks for full screen.
class TWindowManager {
  public:
    TWindowManager() {
        process_.start(QStandardPaths::findExecutable("openbox"), {"--sm-disable"});
        process_.waitForStarted();
    }
    ~TWindowManager() {
        process_.terminate();
        process_.waitForFinished();
    }
    /// True once it manages the screen (it answers as the EWMH window manager).
    static bool Running() { return QProcess::execute("wmctrl", {"-m"}) == 0; }

  private:
    QProcess process_;
};

}  // namespace kelo::test
