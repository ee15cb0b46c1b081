// The file of windows' places is the user's, and anything may stand at its path: only a regular
// file of a sane size is read, and only a place a window could have had is taken, always moved
// and shrunk onto the screen.

#include <sys/stat.h>

#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <QWidget>
#include <filesystem>

#include "tests/support/test_files.h"
#include "ui/window_placement.h"

using kelo::test::ReadFile;
using kelo::test::TempFolder;
using kelo::test::WriteFile;
using kelo::ui::TWindowPlacement;

namespace {

constexpr char kPackKey[] = "0123456789abcdef0123456789abcdef";
const QPoint kDesignedPlace(30, 40);
const QSize kDesignedSize(320, 240);

/// The places file with one pack's place, as the user's file would hold it.
std::string PlacesFile(const std::string& geometry, const std::string& frame = "@Size(0 0)") {
    return std::string("[") + kPackKey + "]\ngeometry=" + geometry + "\nframe=" + frame +
           "\nmaximized=false\n";
}

/// A window of the designed place and size, not yet shown.
struct TWindow {
    QWidget widget;
    TWindow() {
        widget.setMinimumSize(100, 80);
        widget.resize(kDesignedSize);
        widget.move(kDesignedPlace);
    }
    QRect Geometry() const { return QRect(widget.pos(), widget.size()); }
};

QRect Screen() {
    return QGuiApplication::primaryScreen()->availableGeometry();
}

}  // namespace

class WindowPlacementTest : public QObject {
    Q_OBJECT

  private slots:
    // Sizes and corners at the ends of the numbers, which overflow as soon as a frame is added or
    // a corner worked out: the window is never larger than the screen nor off it, once shown too.
    void aKeptPlaceIsTakenOnlyOnScreen_data() {
        QTest::addColumn<QString>("geometry");
        QTest::addColumn<QString>("frame");
        QTest::addColumn<QRect>("placed");  // empty: the designed place is kept
        QTest::newRow("a place on the screen") << "@Rect(100 120 400 300)"
                                               << "@Size(2 25)" << QRect(100, 120, 400, 300);
        QTest::newRow("the largest size, with a frame") << "@Rect(0 0 2147483647 2147483647)"
                                                        << "@Size(2 25)" << QRect();
        QTest::newRow("a corner at the end") << "@Rect(2147483647 2147483647 400 300)"
                                             << "@Size(2 25)" << QRect();
        QTest::newRow("a corner at the start") << "@Rect(-2147483648 -2147483648 400 300)"
                                               << "@Size(0 0)" << QRect();
        QTest::newRow("a size that wraps round") << "@Rect(-2147483648 0 2147483647 300)"
                                                 << "@Size(0 0)" << QRect();
        QTest::newRow("a frame at the end")
            << "@Rect(100 120 400 300)"
            << "@Size(2147483647 2147483647)" << QRect(100, 120, 400, 300);
        QTest::newRow("no rectangle") << "@Size(400 300)"
                                      << "@Size(2 25)" << QRect();
    }

    void aKeptPlaceIsTakenOnlyOnScreen() {
        QFETCH(QString, geometry);
        QFETCH(QString, frame);
        QFETCH(QRect, placed);
        const TempFolder config;
        const std::string file = config / "windows.conf";
        WriteFile(file, PlacesFile(geometry.toStdString(), frame.toStdString()));
        TWindow window;

        TWindowPlacement(QString::fromStdString(file), kPackKey).Restore(window.widget);

        if (placed.isNull()) {
            QCOMPARE(window.Geometry(), QRect(kDesignedPlace, kDesignedSize));
        } else {
            QVERIFY(Screen().contains(placed));
            QCOMPARE(window.Geometry().topLeft(), placed.topLeft());
            // The frame kept, at most a window manager's, comes off the size.
            QVERIFY(window.Geometry().width() <= placed.width());
            QVERIFY(window.Geometry().width() >= placed.width() - 64);
        }
        window.widget.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window.widget));
        QVERIFY(Screen().contains(window.widget.frameGeometry()));
    }

    // Whatever is at the file's path that is no regular file of a sane size is never opened: a
    // FIFO would hang the start for good (no window, and no end on TERM), a huge file take
    // seconds and its size in memory. Closing the window leaves them be, but a huge regular file
    // gives way to a new one.
    void onlyARegularFileOfASaneSizeIsRead_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("a FIFO") << "fifo";
        QTest::newRow("a link to a FIFO") << "link to fifo";
        QTest::newRow("a folder") << "folder";
        QTest::newRow("a device") << "device";
        QTest::newRow("a file of 220 MB") << "huge";
    }

    void onlyARegularFileOfASaneSizeIsRead() {
        QFETCH(QString, kind);
        namespace fs = std::filesystem;
        const TempFolder config;
        const std::string file = config / "windows.conf";
        const std::string fifo = config / "fifo";
        // A place that would move the window, were it read.
        const std::string places = PlacesFile("@Rect(200 150 400 300)");
        if (kind == "fifo") {
            QCOMPARE(::mkfifo(file.c_str(), 0600), 0);
        } else if (kind == "link to fifo") {
            QCOMPARE(::mkfifo(fifo.c_str(), 0600), 0);
            fs::create_symlink(fifo, file);
        } else if (kind == "folder") {
            fs::create_directory(file);
        } else if (kind == "device") {
            fs::create_symlink("/dev/zero", file);
        } else {
            WriteFile(file, places);
            fs::resize_file(file, 220u << 20);  // sparse: fast, and nothing on the disk
        }
        const TWindowPlacement placement(QString::fromStdString(file), kPackKey);
        TWindow window;

        placement.Restore(window.widget);

        QCOMPARE(window.Geometry(), QRect(kDesignedPlace, kDesignedSize));
        window.widget.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window.widget));
        window.widget.move(60, 70);
        QTRY_COMPARE(window.widget.pos(), QPoint(60, 70));
        placement.Keep(window.widget);
        window.widget.close();
        if (kind == "huge") {
            QVERIFY(fs::file_size(file) < (1u << 20));
            TWindow again;
            placement.Restore(again.widget);
            QCOMPARE(again.widget.pos(), QPoint(60, 70));
        } else {
            QVERIFY(!fs::is_regular_file(file));
        }
    }
};

QTEST_MAIN(WindowPlacementTest)
#include "window_placement_test.moc"
