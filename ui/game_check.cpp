#include "ui/game_check.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDesktopServices>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QUrl>
#include <QVBoxLayout>
#include <QWidget>
#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <optional>

#include "app/start_up.h"
#include "common/gbk.h"
#include "common/platform.h"
#include "common/run_folder.h"
#include "picture/picture.h"
#include "ui/flash_host.h"
#include "ui/title_card.h"
#include "ui/user_browser.h"

namespace kelo::ui {
namespace {

// The runtime's start may take long on a loaded machine; a page that does not answer a trivial
// question within a few seconds is taken as hung.
constexpr int kRuntimeStartMs = 120000;
constexpr int kAnswerMs = 5000;
constexpr int kMostUnsupported = 5;
// How long a game that stood still gets to answer a click and a key.
constexpr int kLookAgainMs = 2000;

/// Lets the program's events run until `done` or `ms` have passed; whether `done` came. A
/// termination signal stops the wait with InterruptedError.
template <typename TPredicate>
bool RunEventsUntil(TPredicate done, int ms) {
    const QDeadlineTimer deadline(ms);
    while (!done()) {
        platform::StopIfTerminationCaught();
        if (deadline.hasExpired()) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

/// Where the addresses go that games open during a check (a sponsor's button that the check's
/// click hit): nowhere. A check opens nothing on the desktop.
class TLinkSink : public QObject {
    Q_OBJECT
  public slots:
    void Drop(const QUrl&) {}
};

/// The run folder of the check in progress, for `RemoveRunFolderAtExit`.
std::string gCheckRunFolder;

/// The window layer ends the program with exit() when it loses its display (the virtual screen
/// of a check stopped by a signal may go first): the run folder goes then too.
void RemoveRunFolderAtExit() {
    if (!gCheckRunFolder.empty()) {
        CleanRunFolder(gCheckRunFolder);
    }
}

QString OneLine(const QString& text) {
    return QString::fromStdString(CheckField(text.toStdString()));
}

QString JoinDetails(const QStringList& details) {
    return details.join(QString::fromUtf8(kCheckDetailSeparator.data(),
                                          static_cast<qsizetype>(kCheckDetailSeparator.size())));
}

/// A host in a window of its own, with what its page logs.
struct TCheckWindow {
    /// Where the movie playing was last started again: what its page had logged by then, and
    /// with which renderer.
    struct TRestart {
        qsizetype lines = 0;
        qsizetype errors = 0;
        QString renderer;
        QElapsedTimer since;
    };

    QWidget window;
    TFlashHost* host = nullptr;
    QStringList lines;
    QStringList errors;
    /// The addresses of the movies a blank movie stood in for.
    QStringList standIns;
    std::optional<TRestart> restart;
    int restarts = 0;

    explicit TCheckWindow(const std::string& runFolder) {
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        host = new TFlashHost(runFolder, &window);
        layout->addWidget(host);
        QObject::connect(host, &TFlashHost::ConsoleMessage,
                         [this](const QString& line) { lines.append(line); });
        QObject::connect(host, &TFlashHost::MovieRestarted, [this](const QString& renderer) {
            restart = TRestart{lines.size(), errors.size(), renderer, {}};
            restart->since.start();
            ++restarts;
        });
        QObject::connect(host, &TFlashHost::ConsoleError,
                         [this](const QString& line) { errors.append(line); });
        QObject::connect(host, &TFlashHost::LoadFailed,
                         [this](const QString& text) { errors.append(text); });
        QObject::connect(host, &TFlashHost::MovieStoodIn,
                         [this](const QString& url) { standIns.append(url); });
        window.resize(640, 480);
        window.show();
        host->Start();
    }

    /// A click in the middle of the movie and a press of the space bar, as a player starts a
    /// game that waits for one.
    void ClickAndPressAKey() {
        QWidget* input = host;
        while (input->focusProxy() != nullptr) {
            input = input->focusProxy();
        }
        const QPointF middle(input->width() / 2.0, input->height() / 2.0);
        const QPointF global = input->mapToGlobal(middle);
        for (const QEvent::Type type :
             {QEvent::MouseMove, QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            const bool down = type == QEvent::MouseButtonPress;
            QMouseEvent event(type, middle, global,
                              type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                              down ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
            QCoreApplication::sendEvent(input, &event);
        }
        host->SetFocusToMovie();
        for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
            QKeyEvent event(type, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
            QCoreApplication::sendEvent(input, &event);
        }
    }

    bool WaitUntilReady() {
        return RunEventsUntil([this] { return host->IsRuntimeReady(); }, kRuntimeStartMs);
    }

    /// The error the runtime shows, empty for none; none when the page does not answer (the
    /// runtime hangs).
    std::optional<QString> AskRuntimeError() {
        std::optional<QString> answer;
        int request = 0;
        const QMetaObject::Connection answered = QObject::connect(
            host, &TFlashHost::StatusAnswered, [&](int number, const QString& runtimeError) {
                if (number == request) {
                    answer = runtimeError;
                }
            });
        request = host->AskStatus();
        RunEventsUntil([&] { return answer.has_value(); }, kAnswerMs);
        QObject::disconnect(answered);
        return answer;
    }
};

/// Whether `image` is one colour all over.
bool IsBlank(const QImage& image) {
    if (image.isNull()) {
        return true;
    }
    const QRgb first = image.pixel(0, 0);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixel(x, y) != first) {
                return false;
            }
        }
    }
    return true;
}

void Report(const TCheckLine& line) {
    std::cout << FormatCheckLine(line) << std::endl;
}

/// A game's screens over its time: halfway and at its end, for the verdict, and the looks asked
/// for, spread over it.
struct TScreens {
    QImage halfway;
    std::vector<QImage> looks;
};

/// Plays the movie just put in `window` for its `seconds` and takes its screens. A movie started
/// again with another renderer is judged by what it did after: what the first renderer lacked
/// is what the second has. It gets its time again from there.
TScreens PlayAndLook(TCheckWindow& window, int seconds, int looks) {
    const int end = seconds * 1000;
    const int halfway = end / 2;
    std::vector<int> lookMoments;
    if (looks > 1) {
        for (int k = 1; k <= looks; ++k) {
            lookMoments.push_back(static_cast<int>(static_cast<qint64>(end) * k / looks));
        }
    }
    std::vector<int> moments = lookMoments;
    moments.push_back(halfway);
    moments.push_back(end);
    std::sort(moments.begin(), moments.end());
    moments.erase(std::unique(moments.begin(), moments.end()), moments.end());

    QElapsedTimer started;
    started.start();
    const int restartsBefore = window.restarts;
    TScreens screens;
    // A movie is started again at most once or twice; a third time it is judged as it stands.
    for (int tries = 0; tries < 3; ++tries) {
        const int restarts = window.restarts;
        const QElapsedTimer& clock = restarts == restartsBefore ? started : window.restart->since;
        const auto restarted = [&] { return window.restarts != restarts; };
        screens = {};
        for (const int moment : moments) {
            RunEventsUntil(restarted,
                           static_cast<int>(std::max<qint64>(0, moment - clock.elapsed())));
            if (restarted()) {
                break;
            }
            const QImage screen = window.host->grab().toImage();
            if (moment == halfway) {
                screens.halfway = screen;
            }
            if (std::binary_search(lookMoments.begin(), lookMoments.end(), moment)) {
                screens.looks.push_back(screen);
            }
        }
        if (!restarted()) {
            break;
        }
    }
    return screens;
}

/// Saves `image` as the file `name` of the check's folder, when it has one.
void SaveShot(const TCheckOptions& options, const std::string& name, const QImage& image) {
    if (options.shotsFolder.empty() || image.isNull()) {
        return;
    }
    image.save(
        QDir(QString::fromStdString(options.shotsFolder)).filePath(QString::fromStdString(name)));
}

}  // namespace

TStartupSource CheckedPack(const TCheckOptions& options) {
    TStartupSource source = TStartupSource::ThisProgram();
    source.executablePath = options.source;
    source.imageSize = options.offset;
    return source;
}

namespace {

/// The games of `games`, each played and judged in turn.
void CheckGames(const TCheckOptions& options, const TRunState& run, const TRunGames& games) {
    auto window = std::make_unique<TCheckWindow>(run.runFolder);
    if (!window->WaitUntilReady()) {
        Report(TCheckStartLine{"the Flash runtime did not start"});
        return;
    }
    int number = 0;
    for (const TGameInfo& game : games.games) {
        ++number;
        const QString name = QString::fromStdString(GbkToUtf8(game.Name));
        qsizetype linesBefore = window->lines.size();
        qsizetype errorsBefore = window->errors.size();
        const qsizetype standInsBefore = window->standIns.size();
        window->restart.reset();
        Report(TCheckPlayingLine{number, static_cast<int>(games.games.size()), name.toStdString()});
        window->host->PutMovie(game.MovieFile);
        // Its screen is looked at halfway and at the end: a game plays when it changed.
        TScreens screens = PlayAndLook(*window, options.seconds, options.looks);
        const QImage& earlier = screens.halfway;
        QString renderer;
        if (window->restart) {
            linesBefore = std::max(linesBefore, window->restart->lines);
            errorsBefore = std::max(errorsBefore, window->restart->errors);
            renderer = window->restart->renderer;
        }

        QStringList unsupported;
        static const QRegularExpression notSupported(
            QStringLiteral("unimplemented|not (yet )?implemented|unsupported|not supported"),
            QRegularExpression::CaseInsensitiveOption);
        for (const QString& line : window->lines.mid(linesBefore)) {
            if (line.contains(notSupported) && !unsupported.contains(OneLine(line)) &&
                unsupported.size() < kMostUnsupported) {
                unsupported << OneLine(line);
            }
        }
        QStringList standIns = window->standIns.mid(standInsBefore);
        standIns.removeDuplicates();
        standIns.sort();
        QStringList network;
        const std::optional<QString> panic = window->AskRuntimeError();
        TCheckVerdict verdict = TCheckVerdict::Plays;
        QString detail;
        QImage screen;
        if (!panic) {
            verdict = TCheckVerdict::Hangs;
            // A hung page takes no other movie: the next game gets a host of its own.
            window = std::make_unique<TCheckWindow>(run.runFolder);
            window->WaitUntilReady();
        } else {
            QStringList errors = window->errors.mid(errorsBefore);
            for (const QString& line : window->lines.mid(linesBefore)) {
                if (const auto error = RuntimeErrorMessage(line.toStdString())) {
                    // A file from the network that could not be had is the network's fault,
                    // not the game's; what the game then shows tells whether it plays.
                    if (const auto host = FailedNetworkLoadHost(*error)) {
                        network << QString::fromStdString(*host);
                    } else {
                        errors << QString::fromStdString(*error);
                    }
                }
            }
            screen = window->host->grab().toImage();
            if (!panic->isEmpty()) {
                verdict = TCheckVerdict::Error;
                detail = *panic;
            } else if (!errors.isEmpty()) {
                verdict = TCheckVerdict::Error;
                detail = JoinDetails(errors);
            } else if (IsBlank(screen)) {
                verdict = TCheckVerdict::Blank;
            } else if (screen == earlier) {
                // A screen that stood still may be waiting for the player, as a "click to
                // play" button does; the screen kept is the one the game showed by itself. It
                // is looked at more than once after, so that a picture can be chosen of a
                // screen that has settled.
                window->ClickAndPressAKey();
                verdict = TCheckVerdict::Still;
                for (int look = 0; look < kLooksAfterAClick; ++look) {
                    RunEventsUntil([] { return false; }, kLookAgainMs / kLooksAfterAClick);
                    const QImage after = window->host->grab().toImage();
                    if (after != screen) {
                        verdict = TCheckVerdict::Waits;
                    }
                    if (options.looks > 1) {
                        screens.looks.push_back(after);
                    }
                }
            }
        }
        network.removeDuplicates();
        network.sort();
        SaveShot(options, ShotFileName(number, options.shotsFormat), screen);
        if (options.looks > 1) {
            for (std::size_t k = 0; k < screens.looks.size(); ++k) {
                SaveShot(options,
                         LookFileName(number, static_cast<int>(k) + 1, options.shotsFormat),
                         screens.looks[k]);
            }
            SaveShot(options, CardFileName(number, options.shotsFormat),
                     TitleCard(name, kThumbnailWidth, kThumbnailHeight));
        }
        Report(TCheckGameLine{verdict, name.toStdString(), detail.toStdString(),
                              JoinDetails(unsupported).toStdString(),
                              JoinDetails(standIns).toStdString(), renderer.toStdString(),
                              JoinDetails(network).toStdString()});
    }
}

}  // namespace

int RunGameCheck(const TCheckOptions& options, TRunState run) {
    // Ctrl+C in the terminal of kelo-pack, or its TERM passed on, stops the check between two
    // looks at the events; the run folder goes before the program ends.
    platform::CatchTerminationSignals();
    gCheckRunFolder = run.runFolder;
    std::atexit(RemoveRunFolderAtExit);
    const auto cleanUp = [&run] {
        gCheckRunFolder.clear();
        if (run.runLock) {
            CleanRunFolder(run.runFolder);
        }
    };
    try {
        platform::StopIfTerminationCaught();
        TRunGames games;
        try {
            games = StartRun(CheckedPack(options), run);
        } catch (const StartError& error) {
            Report(TCheckStartLine{error.Cause()});
            cleanUp();
            return 0;
        }
        TLinkSink links;
        for (const QString& scheme : SchemesLeavingThePlayer()) {
            QDesktopServices::setUrlHandler(scheme, &links, "Drop");
        }
        CheckGames(options, run, games);
        for (const QString& scheme : SchemesLeavingThePlayer()) {
            QDesktopServices::unsetUrlHandler(scheme);
        }
    } catch (const InterruptedError&) {
        cleanUp();
        platform::EndBySignal(platform::CaughtTerminationSignal());
    }
    cleanUp();
    return 0;
}

}  // namespace kelo::ui

#include "game_check.moc"
