#pragma once

#include <QProcess>
#include <QRegularExpression>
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
    /// True once it manages the screen. Openbox answers as the EWMH window manager before it
    /// has finished starting, and a window shown then was at times never mapped; the desktop
    /// mode is among the last things it sets.
    static bool Running() {
        QProcess wmctrl;
        wmctrl.start("wmctrl", {"-m"});
        return wmctrl.waitForFinished() && wmctrl.exitCode() == 0 &&
               QRegularExpression("desktop\" mode: (ON|OFF)")
                   .match(QString::fromUtf8(wmctrl.readAllStandardOutput()))
                   .hasMatch();
    }

  private:
    QProcess process_;
};

}  // namespace kelo::test
