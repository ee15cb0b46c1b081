#pragma once

#include <QColor>
#include <QElapsedTimer>
#include <QImage>
#include <QRegularExpression>
#include <QStringList>
#include <QTest>
#include <algorithm>

#include "ui/flash_host.h"

namespace kelo::test {

/// Everything a Flash host's page logs, where the probe movie (tests/movies/Probe.hx) reports
/// "probe <file> start", "probe <file> frame <n>", "probe <file> key <code>" and
/// "probe <file> mouse down".
class TProbeLog {
  public:
    // Generous: two loaded cores, software rendering, the sanitizers (a runtime once took over
    // 30 s to start there).
    static constexpr int kWaitMs = 90000;

    void Listen(ui::TFlashHost* host) {
        QObject::connect(host, &ui::TFlashHost::ConsoleMessage,
                         [this](const QString& line) { lines_.append(line); });
    }

    const QStringList& Lines() const { return lines_; }

    /// How many lines match `pattern`.
    int Count(const QString& pattern) const {
        const QRegularExpression expression(QStringLiteral("^") + pattern + QStringLiteral("$"));
        return static_cast<int>(std::count_if(lines_.begin(), lines_.end(), [&](const QString& l) {
            return expression.match(l).hasMatch();
        }));
    }

    bool WaitFor(const QString& pattern) const {
        return QTest::qWaitFor([&] { return Count(pattern) > 0; }, kWaitMs);
    }

    /// The last frame number `movie` reported, 0 if none.
    int LastFrame(const QString& movie) const {
        const QString prefix = QStringLiteral("probe %1 frame ").arg(movie);
        for (auto line = lines_.crbegin(); line != lines_.crend(); ++line) {
            if (line->startsWith(prefix)) {
                return line->mid(prefix.size()).toInt();
            }
        }
        return 0;
    }

    bool WaitForFrame(const QString& movie, int frame) const {
        return QTest::qWaitFor([&] { return LastFrame(movie) >= frame; }, kWaitMs);
    }

  private:
    QStringList lines_;
};

/// The colours of the three bands the loads movie (tests/movies/Loads.hx) shows in `host`, left
/// to right, as the screen shows them: "grey" while loading, "green" arrived, "red" failed. The
/// movie's stage is three times as wide as high, so in a host less wide than that its bands fill
/// the width and the host's middle row crosses each.
inline QStringList LoadBands(ui::TFlashHost* host) {
    const QImage shot = host->grab().toImage();
    QStringList bands;
    for (const int sixth : {1, 3, 5}) {
        const QColor colour = shot.pixelColor(shot.width() * sixth / 6, shot.height() / 2);
        bands << (colour.green() > 150 && colour.red() < 80   ? "green"
                  : colour.red() > 150 && colour.green() < 80 ? "red"
                                                              : "grey");
    }
    return bands;
}

/// Waits until the loads movie's bands in `host` are `wanted`, or, with no bands given, until
/// none of them is grey any more (long: three loads on a busy machine); their colours then.
inline QStringList WaitForLoadBands(ui::TFlashHost* host, const QStringList& wanted = {}) {
    // A grab has the view draw there and then, and grabbing without a pause keeps the page from
    // ever drawing a frame of its own, the first frame that starts the movie included.
    constexpr int kPauseMs = 200;
    const auto done = [&](const QStringList& bands) {
        return wanted.isEmpty() ? !bands.contains("grey") : bands == wanted;
    };
    QStringList bands = LoadBands(host);
    QElapsedTimer clock;
    clock.start();
    while (!done(bands) && clock.elapsed() < TProbeLog::kWaitMs * 2) {
        QTest::qWait(kPauseMs);
        bands = LoadBands(host);
    }
    // A band still grey then is a file that never came, which the colours returned say.
    return bands;
}

}  // namespace kelo::test
