// The games in the window: the thumbnail list, playing a game by double-click or Enter, the
// single game that starts by itself, and resizing while a game plays. Packs are made here from
// the probe movie (tests/movies/Probe.hx), which reports what it sees through the page.
#include <QApplication>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QWebEngineView>
#include <QWindow>
#include <algorithm>
#include <filesystem>

#include "catalogue/catalogue.h"
#include "common/gbk.h"
#include "picture/picture.h"
#include "saves/save_store.h"
#include "tests/support/picture_fixtures.h"
#include "tests/support/test_files.h"
#include "tests/ui/probe_log.h"
#include "tests/ui/process_temp_folder.h"
#include "tests/ui/window_manager.h"
#include "tests/ui/window_wait.h"
#include "tools/kelo_pack/commands.h"
#include "ui/error_box.h"
#include "ui/flash_host.h"
#include "ui/game_list.h"
#include "ui/main_window.h"
#include "ui/software_gl.h"
#include "ui/window_placement.h"

using namespace kelo;
using kelo::ui::TfrmMain;

namespace {

constexpr std::uint64_t kImageSize = 4096;
constexpr int kWaitMs = test::TProbeLog::kWaitMs;

struct TGame {
    std::string name;         // UTF-8
    std::string description;  // UTF-8, lines joined with CR LF
    std::string movie;
    std::string picture;
};

std::string Record(const TGame& game) {
    return Utf8ToGbk(game.name) + "|x|" + Utf8ToGbk(game.description) + "|" + game.movie + "|" +
           game.picture + std::string(kRecordSeparator);
}

QImage IconImage(const QListWidgetItem* item) {
    return item->icon()
        .pixmap(QSize(kThumbnailWidth, kThumbnailHeight))
        .toImage()
        .convertToFormat(QImage::Format_RGB888);
}

/// A pack's bytes, made elsewhere.
struct TReadyPack {
    std::string bytes;
};

/// A window made on a pack of its own, with everything its player's page logs.
class TGameWindow : public test::TProbeLog {
  public:
    TGameWindow(const std::string& catalogue,
                const std::vector<std::pair<std::string, std::string>>& files,
                const QString& placementFile = {}, const QString& saveFolder = {}) {
        auto packed = files;
        // The window starts only on a pack that holds every file its catalogue names: what a
        // test does not give is a stand-in of one byte.
        const auto given = [&packed](const std::string& name) {
            return std::any_of(packed.begin(), packed.end(),
                               [&name](const auto& file) { return file.first == name; });
        };
        for (const TCatalogueElement& element : ReadCatalogueElements(SplitCatalogue(catalogue))) {
            if (!element.game) {
                continue;
            }
            for (const std::string& name : {element.game->MovieFile, element.game->PictureFile}) {
                if (!given(name)) {
                    packed.emplace_back(name, "x");
                }
            }
        }
        packed.emplace_back("filelist.txt", catalogue);
        Start(test::MakePack(packed), placementFile, saveFolder);
    }
    explicit TGameWindow(const TReadyPack& pack) { Start(pack.bytes); }
    ~TGameWindow() {
        window_.reset();
        ui::SetErrorBoxSinkForTests({});
    }

  private:
    /// Binds `pack` to a stand-in player image and starts the window on it.
    void Start(const std::string& pack, const QString& placementFile = {},
               const QString& saveFolder = {}) {
        const std::string executable = temp_ / "player";
        test::WriteFile(executable, std::string(kImageSize, 'I') + pack);
        test::EmptyProcessTempFolder();
        ui::SetErrorBoxSinkForTests([this](const QString& text) { errors << text; });
        ui::TWindowSettings settings;
        settings.siteAddress = QStringLiteral("http://127.0.0.1:9");  // nobody answers there
        settings.player.allowScriptAccess = true;
        settings.placementFile = placementFile;
        settings.player.saveFolder = saveFolder;
        window_.emplace(TStartupSource{executable, kImageSize, [] { return "run"; }}, settings);
        Listen(Flash());
    }

  public:
    TfrmMain& Window() { return *window_; }
    ui::TFlashHost* Flash() { return window_->findChild<ui::TFlashHost*>("flash"); }
    QTabWidget* Tabs() { return window_->findChild<QTabWidget*>("TabPage"); }
    QListWidget* List() { return window_->findChild<QListWidget*>("lsvGameList"); }
    QString Description() {
        return window_->findChild<QPlainTextEdit*>("txtDescription")->toPlainText();
    }
    QString ActiveSheet() { return Tabs()->currentWidget()->objectName(); }

    bool Show() {
        window_->show();
        window_->activateWindow();
        return QTest::qWaitForWindowActive(&*window_, kelo::test::kWindowWaitMs);
    }

    /// Clicks a sheet's tab as a person would.
    void ClickSheet(const QString& sheet) {
        QTabBar* bar = Tabs()->tabBar();
        const int index = Tabs()->indexOf(window_->findChild<QWidget*>(sheet));
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(index).center());
    }

    /// Double-clicks a point of the game list as the mouse does: press, release, press,
    /// release, through the window.
    void DoubleClickList(QPoint point) {
        QWidget* viewport = List()->viewport();
        QTest::mouseDClick(window_->windowHandle(), Qt::LeftButton, {},
                           viewport->mapTo(&*window_, point));
    }
    void DoubleClickItem(int row) {
        DoubleClickList(List()->visualItemRect(List()->item(row)).center());
    }

    /// Sends a key to the window, as the keyboard does to whatever has the focus.
    void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
        QTest::keyClick(window_->windowHandle(), key, modifiers);
    }

    /// Presses `keys` (xdotool's names: "ctrl+shift+Tab") on the screen's keyboard, as a person
    /// does. Unlike QTest's key events, these carry the key's code and the keyboard's state,
    /// from which the window's shortcuts learn every way the press can be read.
    static bool Press(const QString& keys) {
        return QProcess::execute(QStringLiteral("xdotool"), {"key", keys}) == 0;
    }

    /// The movie is still the same run and goes on: no new start, more frames.
    bool KeepsRunning(const QString& movie, int starts) {
        return WaitForFrame(movie, LastFrame(movie) + 10) &&
               Count(QStringLiteral("probe %1 start").arg(movie)) == starts;
    }
    /// A key pressed now reaches `movie`, which knows it by `flashKeyCode`.
    bool TakesKeys(const QString& movie, Qt::Key key, int flashKeyCode) {
        Key(key);
        return WaitFor(QStringLiteral("probe %1 key %2").arg(movie).arg(flashKeyCode));
    }

    QStringList errors;

  private:
    test::TempFolder temp_;
    std::optional<TfrmMain> window_;
};

std::string Probe() {
    return test::ReadFile(KELO_PROBE_MOVIE);
}

}  // namespace

class TGamesTest : public QObject {
    Q_OBJECT

  private slots:
    // The window draws as the player's does: where OpenGL is software, without it.
    void initTestCase() { ui::AllowWebGlOnSoftwareGl(); }

    void listShowsEveryGameWithItsOwnPictureOrThePlaceholder() {
        test::TempFolder pictures;
        const std::string jpeg = test::EncodeJpeg(test::Pattern(200, 100));
        test::GifPicture gif{60, 35, test::Palette256(), {test::PatternFrame(0, 0, 60, 35, 256)}};
        const std::vector<TGame> games = {
            {"贪吃蛇", "d1", "a.swf", "a.jpg"},     {"打砖块", "d2", "b.swf", "b.gif"},
            {"空图片", "d3", "c.swf", "empty.jpg"}, {"坏图片", "d4", "d.swf", "bad.gif"},
            {"贪吃蛇", "d5", "a.swf", "a.jpg"},  // the same game twice: two items
        };
        std::string catalogue;
        for (const TGame& game : games) {
            catalogue += Record(game);
        }
        TGameWindow w(catalogue, {{"a.jpg", jpeg},
                                  {"b.gif", test::EncodeGif(gif)},
                                  {"empty.jpg", ""},
                                  {"bad.gif", "G"}});
        QCOMPARE(w.errors, QStringList());
        QListWidget* list = w.List();
        QCOMPARE(list->count(), 5);
        const std::string runFolder = w.Window().RunState().runFolder;
        const auto thumbnail = [&](const std::string& file) {
            return ui::ToImage(*LoadThumbnail(runFolder + file).bitmap);
        };
        const QImage expected[] = {thumbnail("a.jpg"), thumbnail("b.gif"),
                                   ui::PlaceholderThumbnail(), ui::PlaceholderThumbnail(),
                                   thumbnail("a.jpg")};
        for (int row = 0; row < list->count(); ++row) {
            QCOMPARE(list->item(row)->text(), QString::fromStdString(games[row].name));
            QCOMPARE(IconImage(list->item(row)), expected[row]);
        }
        // The small GIF keeps its corner, with white beside and below it.
        QCOMPARE(expected[1].pixelColor(100, 60), QColor(Qt::white));
        QCOMPARE(w.Window().PlayingPageIndex(), 1);
        QCOMPARE(w.ActiveSheet(), QString("ts1"));
    }

    // 10,000 games naming the same movie and picture: the list shows the first kMaxListedGames,
    // every item sharing the one decoded picture.
    void aHugeCatalogueListsTheFirstGamesSharingTheirPicture() {
        std::string catalogue;
        for (int i = 0; i < 10000; ++i) {
            catalogue += Record({"G" + std::to_string(i), "d", "a.swf", "a.jpg"});
        }
        TGameWindow w(catalogue, {{"a.jpg", test::EncodeJpeg(test::Pattern(120, 70))}});
        QCOMPARE(w.errors, QStringList());
        QListWidget* list = w.List();
        QCOMPARE(list->count(), static_cast<int>(kMaxListedGames));
        QCOMPARE(list->item(list->count() - 1)->text(), QString("G%1").arg(kMaxListedGames - 1));
        const qint64 shared = list->item(0)->icon().cacheKey();
        for (int row = 1; row < list->count(); ++row) {
            QCOMPARE(list->item(row)->icon().cacheKey(), shared);
        }
    }

    void captionsTakeAtMostTwoLines() {
        const QFont font;
        const int width = QFontMetrics(font).horizontalAdvance("一个名字非常长") + 2;
        const struct {
            QString caption;
            QStringList lines;
        } cases[] = {
            {"贪吃蛇", {"贪吃蛇"}},
            {"一个名字非常长的游戏", {"一个名字非常长", "的游戏"}},
            {"一个名字非常长的游戏需要换行显示而且还要更长", {"一个名字非常长", "…"}},
            {"Snake and ladders", {"Snake and", "ladders"}},
        };
        for (const auto& c : cases) {
            const QStringList lines = ui::GameCaptionLines(c.caption, font, width).split('\n');
            QCOMPARE(lines.size(), c.lines.size());
            QCOMPARE(lines[0], c.lines[0]);
            if (c.lines.size() == 2) {
                QVERIFY2(lines[1].endsWith(c.lines[1]), qPrintable(lines[1]));
                QVERIFY(QFontMetrics(font).horizontalAdvance(lines[1]) <= width);
            }
        }
    }

    void recordWithFourFieldsFailsTheStart() {
        TGameWindow w(Record({"甲", "d", "a.swf", "a.jpg"}) + Utf8ToGbk("乙|x|d|b.swf") +
                          std::string(kRecordSeparator) + Record({"丙", "d", "c.swf", "c.jpg"}),
                      {});
        QVERIFY(w.Window().TerminationRequested());
        QVERIFY2(w.Window().StartFailure().contains("position 4"),
                 qPrintable(w.Window().StartFailure()));
        QCOMPARE(w.errors, QStringList());
        QCOMPARE(w.List()->count(), 0);
    }

    void doubleClickPlaysTheChosenGameAndEnterDoesTheSame() {
        TGameWindow w(Record({"甲", "第一行", "first.swf", "a.jpg"}) +
                          Record({"乙", "第一行\r\n第二行", "second.swf", "b.jpg"}),
                      {{"first.swf", Probe()}, {"second.swf", Probe()}});
        QVERIFY(w.Show());
        QVERIFY(QTest::qWaitFor([&] { return w.Flash()->IsRuntimeReady(); }, kWaitMs));

        // Beside the games, with none chosen, a double-click does nothing.
        QListWidget* list = w.List();
        w.DoubleClickList(list->viewport()->rect().bottomRight() - QPoint(5, 5));
        QTest::qWait(500);
        QCOMPARE(w.ActiveSheet(), QString("ts1"));
        QCOMPARE(w.Description(), QString());
        QCOMPARE(w.Count("probe .* start"), 0);

        w.DoubleClickItem(1);
        QCOMPARE(w.ActiveSheet(), QString("ts2"));
        QCOMPARE(w.Description(), QString("乙\n第一行\n第二行"));
        QVERIFY(w.WaitFor("probe second.swf start"));
        QVERIFY(w.TakesKeys("second.swf", Qt::Key_Left, 37));

        // Again on the game already playing: it starts over.
        w.ClickSheet("ts1");
        w.DoubleClickItem(1);
        QVERIFY(QTest::qWaitFor([&] { return w.Count("probe second.swf start") == 2; }, kWaitMs));
        QCOMPARE(w.ActiveSheet(), QString("ts2"));

        // The keyboard way: choose the first game and press Enter.
        w.ClickSheet("ts1");
        list->setFocus();
        list->setCurrentRow(0);
        w.Key(Qt::Key_Return);
        QVERIFY(w.WaitFor("probe first.swf start"));
        QCOMPARE(w.ActiveSheet(), QString("ts2"));
        QCOMPARE(w.Description(), QString("甲\n第一行"));
        QVERIFY(w.TakesKeys("first.swf", Qt::Key_Up, 38));
    }

    void aDoubleClickAsSoonAsTheWindowShowsPlaysOnceTheRuntimeIsReady() {
        // Under a window manager, where a window made again once shown was seen to stay
        // unexposed.
        test::TWindowManager manager;
        QTRY_VERIFY(test::TWindowManager::Running());
        TGameWindow w(Record({"甲", "d", "first.swf", "a.jpg"}) +
                          Record({"乙", "说明", "second.swf", "b.jpg"}),
                      {{"first.swf", Probe()}, {"second.swf", Probe()}});
        // The list goes on the screen before any web engine work.
        QVERIFY(w.Window().findChildren<QWebEngineView*>().isEmpty());
        w.Window().show();
        w.Window().activateWindow();
        QVERIFY(QTest::qWaitForWindowExposed(&w.Window(), kelo::test::kWindowWaitMs));
        const WId shown = w.Window().winId();
        QVERIFY2(!w.Flash()->IsRuntimeReady(), "the runtime was ready before the first click");

        w.DoubleClickItem(1);
        QCOMPARE(w.ActiveSheet(), QString("ts2"));
        QCOMPARE(w.Description(), QString("乙\n说明"));
        QVERIFY(w.WaitFor("probe second.swf start"));
        QVERIFY(QTest::qWaitForWindowActive(&w.Window(), kelo::test::kWindowWaitMs));
        QVERIFY(w.TakesKeys("second.swf", Qt::Key_Left, 37));
        QVERIFY(w.KeepsRunning("second.swf", 1));
        QCOMPARE(w.Count("probe first.swf start"), 0);
        // The web view came into the window on the screen without its being made again.
        QCOMPARE(w.Window().winId(), shown);
        QVERIFY(w.Window().windowHandle()->isExposed());
    }

    void theKeyboardPlaysWithoutAClick() {
        TGameWindow w(Record({"甲", "d", "first.swf", "a.jpg"}) +
                          Record({"乙", "d", "second.swf", "b.jpg"}) +
                          Record({"丙", "d", "third.swf", "c.jpg"}),
                      {{"first.swf", Probe()}, {"second.swf", Probe()}, {"third.swf", Probe()}});
        QVERIFY(w.Show());
        QVERIFY(QTest::qWaitFor([&] { return w.Flash()->IsRuntimeReady(); }, kWaitMs));

        // Right after start-up the list has the keys, with the first game chosen.
        QCOMPARE(QApplication::focusWidget(), w.List());
        w.Key(Qt::Key_Right);
        w.Key(Qt::Key_Return);
        QVERIFY(w.WaitFor("probe second.swf start"));
        QCOMPARE(w.ActiveSheet(), QString("ts2"));

        // After a click on its tab, too: the game chosen last is still chosen.
        w.ClickSheet("ts1");
        w.DoubleClickItem(2);
        QVERIFY(w.WaitFor("probe third.swf start"));
        w.ClickSheet("ts1");
        QCOMPARE(QApplication::focusWidget(), w.List());
        w.Key(Qt::Key_Left);
        w.Key(Qt::Key_Return);
        QVERIFY(QTest::qWaitFor([&] { return w.Count("probe second.swf start") == 2; }, kWaitMs));

        // A click beside the games lets go of the choice; back on the list, the first is chosen.
        w.ClickSheet("ts1");
        w.DoubleClickList(w.List()->viewport()->rect().bottomRight() - QPoint(5, 5));
        w.ClickSheet("ts3");
        w.ClickSheet("ts1");
        w.Key(Qt::Key_Return);
        QVERIFY(w.WaitFor("probe first.swf start"));
    }

    void ctrlTabGoesThroughTheSheetsWhileAGamePlays() {
        TGameWindow w(
            Record({"甲", "d", "first.swf", "a.jpg"}) + Record({"乙", "d", "b.swf", "b.jpg"}),
            {{"first.swf", Probe()}});
        QVERIFY(w.Show());
        QVERIFY(QTest::qWaitFor([&] { return w.Flash()->IsRuntimeReady(); }, kWaitMs));
        w.DoubleClickItem(0);
        QVERIFY(w.WaitForFrame("first.swf", 2));
        QVERIFY(w.TakesKeys("first.swf", Qt::Key_Up, 38));

        // From the movie, which has the keys, round every sheet and back by each key.
        struct Step {
            Qt::Key key;
            Qt::KeyboardModifiers modifiers;
            const char* sheet;
        };
        const Step steps[] = {
            {Qt::Key_Tab, Qt::ControlModifier, "ts3"},
            {Qt::Key_PageDown, Qt::ControlModifier, "ts4"},
            {Qt::Key_Tab, Qt::ControlModifier, "ts5"},
            {Qt::Key_Tab, Qt::ControlModifier, "ts1"},
            {Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier, "ts5"},
            {Qt::Key_PageUp, Qt::ControlModifier, "ts4"},
            {Qt::Key_PageDown, Qt::ControlModifier, "ts5"},
            {Qt::Key_Tab, Qt::ControlModifier, "ts1"},
            {Qt::Key_Tab, Qt::ControlModifier, "ts2"},
        };
        for (const Step& step : steps) {
            w.Key(step.key, step.modifiers);
            QCOMPARE(w.ActiveSheet(), QString(step.sheet));
        }
        // The game went on throughout and takes the arrows again.
        QVERIFY(w.KeepsRunning("first.swf", 1));
        QVERIFY(w.TakesKeys("first.swf", Qt::Key_Left, 37));
        QVERIFY(w.TakesKeys("first.swf", Qt::Key_Down, 40));
    }

    // Each key as the keyboard sends it: a person's Ctrl+Shift+Tab reaches the window as
    // Backtab with Shift, which the window's shortcuts may match in more than one way.
    void sheetKeysStepOneSheetFromTheListAndFromAGame_data() {
        QTest::addColumn<QString>("keys");  // xdotool's names
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        const struct {
            const char* keys;
            const char* afterList;
            const char* afterPlayer;
        } keys[] = {
            {"ctrl+Tab", "ts2", "ts3"},
            {"ctrl+Next", "ts2", "ts3"},
            {"ctrl+shift+Tab", "ts5", "ts1"},
            {"ctrl+Prior", "ts5", "ts1"},
        };
        for (const auto& key : keys) {
            QTest::addRow("%s from the list", key.keys) << key.keys << "ts1" << key.afterList;
            QTest::addRow("%s from a game", key.keys) << key.keys << "ts2" << key.afterPlayer;
        }
    }
    void sheetKeysStepOneSheetFromTheListAndFromAGame() {
        QFETCH(QString, keys);
        QFETCH(QString, from);
        QFETCH(QString, to);
        TGameWindow w(
            Record({"甲", "d", "first.swf", "a.jpg"}) + Record({"乙", "d", "b.swf", "b.jpg"}),
            {{"first.swf", Probe()}});
        QVERIFY(w.Show());
        QVERIFY(QTest::qWaitFor([&] { return w.Flash()->IsRuntimeReady(); }, kWaitMs));
        w.DoubleClickItem(0);
        QVERIFY(w.WaitForFrame("first.swf", 2));
        if (from == "ts2") {
            QVERIFY(w.TakesKeys("first.swf", Qt::Key_Up, 38));  // the movie has the keys
        } else {
            w.ClickSheet(from);
            QCOMPARE(QApplication::focusWidget(), w.List());
        }
        QVERIFY(w.Press(keys));
        QTRY_COMPARE(w.ActiveSheet(), to);
        QVERIFY(w.KeepsRunning("first.swf", 1));
        QCOMPARE(w.ActiveSheet(), to);  // one step, and no more
    }

    void theWindowComesBackWhereItWasLeft() {
        const test::TempFolder config;
        const QString file = QString::fromStdString(config / "kelo/windows.conf");
        const std::string pack = Record({"甲", "d", "a.swf", "a.jpg"});
        const std::string otherPack = Record({"乙", "d", "b.swf", "b.jpg"});
        const auto tryPack = [&](const std::string& catalogue) {
            return std::make_unique<TGameWindow>(catalogue + Record({"丙", "d", "c.swf", "c.jpg"}),
                                                 std::vector<std::pair<std::string, std::string>>{},
                                                 file);
        };
        QRect designed;
        {
            auto w = tryPack(pack);
            designed = QRect(w->Window().pos(), w->Window().size());
            QVERIFY(w->Show());
            w->Window().move(designed.topLeft() + QPoint(40, 30));
            w->Window().resize(designed.size() + QSize(120, 90));
            QTRY_COMPARE(w->Window().size(), designed.size() + QSize(120, 90));
            QTRY_COMPARE(w->Window().pos(), designed.topLeft() + QPoint(40, 30));
            w->Window().close();
        }
        {
            auto w = tryPack(pack);
            QCOMPARE(w->Window().size(), designed.size() + QSize(120, 90));
            QCOMPARE(w->Window().pos(), designed.topLeft() + QPoint(40, 30));
            // Somewhere the screen does not reach, and larger than the screen: a screen that got
            // smaller since.
            QVERIFY(w->Show());
            w->Window().move(5000, 4000);
            w->Window().resize(QGuiApplication::primaryScreen()->size() + QSize(300, 200));
            QTRY_COMPARE(w->Window().pos(), QPoint(5000, 4000));
            w->Window().close();
        }
        {
            auto w = tryPack(pack);
            const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
            QVERIFY(screen.contains(w->Window().frameGeometry()));
            QVERIFY(w->Window().width() * 10 > screen.width() * 9);
        }
        // Another pack has a place of its own.
        const auto other = tryPack(otherPack);
        QCOMPARE(QRect(other->Window().pos(), other->Window().size()), designed);
    }

    void aPlaceIsMovedOntoTheScreen_data() {
        QTest::addColumn<QRect>("kept");
        QTest::addColumn<QRect>("placed");
        const QRect screen(0, 0, 1280, 1024);
        QTest::newRow("inside") << QRect(100, 100, 600, 400) << QRect(100, 100, 600, 400);
        QTest::newRow("past the right") << QRect(1000, 10, 600, 400) << QRect(680, 10, 600, 400);
        QTest::newRow("above and left") << QRect(-50, -20, 600, 400) << QRect(0, 0, 600, 400);
        QTest::newRow("far off") << QRect(5000, 4000, 600, 400) << QRect(680, 624, 600, 400);
        QTest::newRow("too large") << QRect(300, 300, 2000, 1500) << screen;
    }
    void aPlaceIsMovedOntoTheScreen() {
        QFETCH(QRect, kept);
        QFETCH(QRect, placed);
        QCOMPARE(ui::TWindowPlacement::OnScreen(kept, QRect(0, 0, 1280, 1024)), placed);
    }

    void singleGamePlaysAsTheWindowAppears() {
        TGameWindow w(Record({"独苗", "说明\r\n第二行", "only.swf", "p.jpg"}),
                      {{"only.swf", Probe()}});
        QCOMPARE(w.errors, QStringList());
        QCOMPARE(w.Window().windowTitle(), QString("Kelo小游戏 - 独苗"));
        QCOMPARE(w.Description(), QString("独苗 游戏说明\n说明\n第二行"));
        QVERIFY(w.Show());
        QCOMPARE(w.ActiveSheet(), QString("ts2"));
        QVERIFY(w.WaitFor("probe only.swf start"));
        QVERIFY(w.TakesKeys("only.swf", Qt::Key_Right, 39));
    }

    // A game of several files, packed by kelo-pack from a manifest with "file:" lines: its movie
    // loads a text, another movie and a picture by their plain names, and all three arrive.
    void aGameOfSeveralFilesLoadsThemFromItsPack() {
        test::TempFolder files;
        test::WriteFile(files / "loads.swf",
                        test::ReadFile(std::string(KELO_COUNTER_MOVIES_DIR) + "/loads.swf"));
        test::WriteFile(files / "levels.txt", "kelo levels\nlevel 1\n");
        test::WriteFile(files / "second.swf",
                        test::ReadFile(std::string(KELO_COUNTER_MOVIES_DIR) + "/blank.swf"));
        test::WriteFile(files / "picture.jpg", test::EncodeJpeg(test::Pattern(20, 10)));
        test::WriteFile(files / "thumb.jpg",
                        test::EncodeJpeg(test::Pattern(kThumbnailWidth, kThumbnailHeight)));
        test::WriteFile(files / "games.manifest",
                        "name: 多个文件\nmovie: loads.swf\npicture: thumb.jpg\n"
                        "file: levels.txt\nfile: second.swf\nfile: picture.jpg\n");
        packtool::TCreateOptions options;
        options.manifest = files / "games.manifest";
        options.output = files / "games.pak";
        packtool::CreatePack(options);

        TGameWindow w(TReadyPack{test::ReadFile(files / "games.pak")});
        QCOMPARE(w.errors, QStringList());
        QVERIFY(w.Show());
        QCOMPARE(test::WaitForLoadBands(w.Flash()), QStringList({"green", "green", "green"}));
        QVERIFY(w.WaitFor("loads text loaded kelo levels"));
        QVERIFY(w.WaitFor("loads movie loaded application/x-shockwave-flash"));
        QVERIFY(w.WaitFor("loads picture loaded image/jpeg"));
    }

    // A game saves two thousand shared objects, fifty a frame, each flush() answered "flushed";
    // the window closes right after the last, by its close button or as a log-out or Ctrl+C
    // closes every window: every one of them is on the disk.
    void everySaveReportedIsOnDiskHoweverTheWindowCloses_data() {
        QTest::addColumn<bool>("allWindows");
        QTest::newRow("the close button") << false;
        QTest::newRow("every window (a log-out, Ctrl+C)") << true;
    }

    void everySaveReportedIsOnDiskHoweverTheWindowCloses() {
        QFETCH(bool, allWindows);
        test::TempFolder saves;
        TGameWindow w(
            Record({"存档", "", "burst.swf", "p.jpg"}),
            {{"burst.swf", test::ReadFile(std::string(KELO_COUNTER_MOVIES_DIR) + "/burst.swf")}},
            {}, QString::fromStdString(saves.Path()));
        QVERIFY(w.Show());
        QVERIFY(w.WaitFor("burst done .*"));
        QCOMPARE(w.Lines().filter(QRegularExpression("^burst done")).first(),
                 QString("burst done 2000"));
        if (allWindows) {
            QApplication::closeAllWindows();
        } else {
            w.Window().close();
        }
        QVERIFY(!w.Window().isVisible());

        const auto games = test::ListFolder(saves.Path());
        QCOMPARE(games.size(), 1u);
        QCOMPARE(saves::TSaveStore(saves.Path()).Load(games.front()).size(), 2000u);
    }

    void singleGameThatDoesNotParseFailsTheStart() {
        TGameWindow w(Utf8ToGbk("独苗|x|说明") + std::string(kRecordSeparator),
                      {{"only.swf", Probe()}});
        QVERIFY(w.Window().TerminationRequested());
        QVERIFY2(w.Window().StartFailure().contains("position 3"),
                 qPrintable(w.Window().StartFailure()));
        QCOMPARE(w.errors, QStringList());
        QCOMPARE(w.Description(), QString());
    }

    void f11ShowsTheMovieAloneOnTheWholeScreen() {
        test::TWindowManager manager;  // full screen is the window manager's to grant
        QTRY_VERIFY(test::TWindowManager::Running());
        TGameWindow w(
            Record({"甲", "d", "first.swf", "a.jpg"}) + Record({"乙", "d", "b.swf", "b.jpg"}),
            {{"first.swf", Probe()}});
        QVERIFY(w.Show());
        QVERIFY(QTest::qWaitFor([&] { return w.Flash()->IsRuntimeReady(); }, kWaitMs));
        QTRY_VERIFY(w.Window().windowHandle()->frameMargins().top() > 0);  // framed
        // Before any game, F11 has nothing to show: the window stays as it is.
        const QRect beforeAnyGame = w.Window().geometry();
        w.Key(Qt::Key_F11);
        QTest::qWait(500);  // time for a switch to full screen that must not come
        QCOMPARE(w.Window().geometry(), beforeAnyGame);
        QCOMPARE(w.ActiveSheet(), QString("ts1"));
        w.DoubleClickItem(0);
        QVERIFY(w.WaitForFrame("first.swf", 2));
        QTRY_VERIFY(w.Window().windowHandle()->frameMargins().top() > 0);  // framed
        QVERIFY(w.TakesKeys("first.swf", Qt::Key_Up, 38));
        w.ClickSheet("ts3");
        const QRect screen = w.Window().screen()->geometry();
        QTRY_VERIFY(w.Window().windowHandle()->frameMargins().top() > 0);  // framed
        const QRect normal = w.Window().geometry();
        const QWidget* tabBar = w.Tabs()->tabBar();
        const QWidget* statusBar = w.Window().findChild<QWidget*>("staBar");

        for (const Qt::Key leave : {Qt::Key_F11, Qt::Key_Escape}) {
            w.Key(Qt::Key_F11);
            QTRY_COMPARE(w.Window().geometry(), screen);
            QCOMPARE(w.ActiveSheet(), QString("ts2"));
            QCOMPARE(tabBar->height(), 0);
            QVERIFY(!statusBar->isVisible());
            QCOMPARE(w.Flash()->size(), screen.size());
            QVERIFY(w.KeepsRunning("first.swf", 1));
            QVERIFY(w.TakesKeys("first.swf", Qt::Key_Left, 37));

            w.Key(leave);
            QTRY_COMPARE(w.Window().geometry(), normal);
            QCOMPARE(w.ActiveSheet(), QString("ts3"));
            QVERIFY(tabBar->height() > 0);
            QVERIFY(statusBar->isVisible());
            w.ClickSheet("ts2");
            QVERIFY(w.KeepsRunning("first.swf", 1));
            QVERIFY(w.TakesKeys("first.swf", Qt::Key_Right, 39));
            w.ClickSheet("ts3");
        }
        // A double-click in the player is the movie's, not a switch to full screen.
        w.ClickSheet("ts2");
        QTest::mouseDClick(w.Window().windowHandle(), Qt::LeftButton, {},
                           w.Flash()->mapTo(&w.Window(), w.Flash()->rect().center()));
        QTest::qWait(300);
        QCOMPARE(w.Window().geometry(), normal);
    }

    void resizeKeepsTheSheetAndTheGame_data() {
        QTest::addColumn<bool>("single");
        QTest::addColumn<QString>("sheet");
        for (const bool single : {false, true}) {
            for (const char* sheet : {"ts1", "ts2", "ts3", "ts4"}) {
                if (!(single && QString(sheet) == "ts1")) {
                    QTest::addRow("%s, %s", single ? "single game" : "catalogue", sheet)
                        << single << QString(sheet);
                }
            }
        }
    }

    void resizeKeepsTheSheetAndTheGame() {
        QFETCH(bool, single);
        QFETCH(QString, sheet);
        std::string catalogue = Record({"甲", "d", "first.swf", "a.jpg"});
        if (!single) {
            catalogue += Record({"乙", "d", "second.swf", "b.jpg"});
        }
        TGameWindow w(catalogue, {{"first.swf", Probe()}, {"second.swf", Probe()}});
        QVERIFY(w.Show());
        if (!single) {
            QVERIFY(QTest::qWaitFor([&] { return w.Flash()->IsRuntimeReady(); }, kWaitMs));
            w.DoubleClickItem(0);
        }
        QVERIFY(w.WaitForFrame("first.swf", 2));
        w.ClickSheet(sheet);
        QCOMPARE(w.ActiveSheet(), sheet);

        for (const QSize size : {QSize(800, 600), QSize(500, 380), QSize(640, 480)}) {
            w.Window().resize(size);
            QTest::qWait(100);
            QCOMPARE(w.ActiveSheet(), sheet);
        }
        w.Window().showMaximized();
        QTest::qWait(200);
        QCOMPARE(w.ActiveSheet(), sheet);
        w.Window().showNormal();
        QTest::qWait(200);
        QCOMPARE(w.ActiveSheet(), sheet);

        if (sheet == "ts2") {
            QVERIFY(w.KeepsRunning("first.swf", 1));
            QVERIFY(w.TakesKeys("first.swf", Qt::Key_Down, 40));
            const QWidget* panel = w.Window().findChild<QWidget*>("pnlFlash");
            QCOMPARE(w.Flash()->geometry(), panel->rect());
            QVERIFY(w.Flash()->isVisible());
        }
        // Back on the player the game is still the same run, and still takes the keys.
        w.ClickSheet("ts2");
        QVERIFY(w.KeepsRunning("first.swf", 1));
        QVERIFY(w.TakesKeys("first.swf", Qt::Key_Space, 32));
    }
};

KELO_QTEST_MAIN_WITH_TEMP_FOLDER(TGamesTest)
#include "games_test.moc"
