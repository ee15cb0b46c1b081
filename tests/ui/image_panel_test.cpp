// The picture panel as a person sees it: what a grab of the shown widget holds.

#include <QImage>
#include <QTest>
#include <vector>

#include "tests/ui/window_wait.h"
#include "ui/image_panel.h"

using kelo::ui::TImagePanel;

namespace {

// Differs from the four quarter colours and from black, so a pixel of bare panel cannot pass for
// one of the picture.
const QColor kPanelColour(0x30, 0xa0, 0x50);

/// A picture of four flat quarters: red, green / blue, yellow.
QImage Quarters(int width, int height) {
    QImage picture(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Integer halves: at 120 wide, columns 0 to 59 are left and 60 to 119 right; an odd
            // size gives its spare column or row to the right or bottom.
            const bool right = x >= width / 2;
            const bool bottom = y >= height / 2;
            picture.setPixel(x, y,
                             bottom ? (right ? qRgb(255, 255, 0) : qRgb(0, 0, 255))
                                    : (right ? qRgb(0, 255, 0) : qRgb(255, 0, 0)));
        }
    }
    return picture;
}

/// A panel of that size with a caption and the default raised bevel, shown.
struct TShownPanel {
    TImagePanel panel;
    explicit TShownPanel(QSize size) {
        panel.SetColor(kPanelColour);
        panel.SetCaption(QStringLiteral("pnlControl"));
        panel.resize(size);
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel, kelo::test::kWindowWaitMs));
    }
    // Renders the widget itself, not the screen. The fixed format matters because QImage's
    // comparison treats images of different formats as unequal.
    QImage Grab() { return panel.grab().toImage().convertToFormat(QImage::Format_RGB32); }
};

/// The colours of the image that are not `colour`, counted.
int PixelsOtherThan(const QImage& image, const QColor& colour) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            count += image.pixelColor(x, y) != colour;
        }
    }
    return count;
}

}  // namespace

class ImagePanelTest : public QObject {
    Q_OBJECT

  private slots:
    void withoutAPicture_isOneFlatAreaOfItsColour_noBevelNoCaption() {
        TShownPanel shown(QSize(200, 80));
        QCOMPARE(shown.panel.frameShadow(), QFrame::Raised);  // a bevel is set, yet not drawn

        const QImage image = shown.Grab();

        QCOMPARE(image.size(), QSize(200, 80));
        QCOMPARE(PixelsOtherThan(image, kPanelColour), 0);
    }

    void aPicture_isStretchedOverTheWholePanel_withoutKeepingItsShape() {
        TShownPanel shown(QSize(554, 49));
        shown.panel.SetPicture(Quarters(120, 70));

        const QImage image = shown.Grab();

        // 120 x 70 drawn at 554 x 49: each quarter is 277 x 24.5 and reaches every edge.
        struct TSample {
            int x, y;
            QColor colour;
        };
        // The samples sit at the outer corners and just beside the inner borders. Column 276 maps
        // back to picture column 59, the last red one, and 278 to column 60, the first green one.
        // Row 24 is left out: its centre, 24.5, lies exactly on the border.
        const std::vector<TSample> samples = {
            {0, 0, Qt::red},     {276, 0, Qt::red},     {0, 23, Qt::red},      {278, 0, Qt::green},
            {553, 0, Qt::green}, {553, 23, Qt::green},  {0, 26, Qt::blue},     {0, 48, Qt::blue},
            {276, 48, Qt::blue}, {278, 26, Qt::yellow}, {553, 48, Qt::yellow},
        };
        for (const TSample& sample : samples) {
            QCOMPARE(image.pixelColor(sample.x, sample.y), sample.colour);
        }
    }

    void aTransparentPicture_letsThePlainPanelShowThrough() {
        TShownPanel shown(QSize(200, 80));
        QImage clear(10, 10, QImage::Format_ARGB32);
        clear.fill(Qt::transparent);
        // The picture is invisible but not null, so the panel draws its bevel and caption here,
        // unlike a panel with no picture.
        shown.panel.SetPicture(clear);

        const QImage image = shown.Grab();

        QCOMPARE(image.pixelColor(100, 5), kPanelColour);
        QVERIFY(image.pixelColor(0, 0) != kPanelColour);  // the raised bevel's light edge
        // The middle 120 x 30 of the panel stays clear of the bevel, so a differing pixel there
        // can only come from the caption.
        QVERIFY(PixelsOtherThan(image.copy(40, 25, 120, 30), kPanelColour) > 0);  // the caption
    }

    void changingTheSourceAfterwards_leavesThePanelsCopy_data() {
        QTest::addColumn<QString>("change");
        QTest::newRow("source image painted over") << "paint";
        QTest::newRow("source's own pixel buffer written") << "buffer";
        QTest::newRow("source destroyed") << "destroy";
    }

    void changingTheSourceAfterwards_leavesThePanelsCopy() {
        QFETCH(QString, change);
        // The panel has the picture's own size, so the grab can be compared with it pixel for
        // pixel, without scaling.
        TShownPanel shown(QSize(120, 70));
        const QImage expected = Quarters(120, 70);
        QImage source = expected;
        std::vector<uchar> buffer(expected.constBits(),
                                  expected.constBits() + expected.sizeInBytes());
        if (change == "buffer") {
            // This image borrows the buffer instead of owning its pixels: 480 bytes a line, 70
            // lines. The buffer has to outlive each use of it.
            source = QImage(buffer.data(), 120, 70, expected.bytesPerLine(), expected.format());
        }
        shown.panel.SetPicture(source);

        if (change == "paint") {
            source.fill(Qt::black);
        } else if (change == "buffer") {
            // Writing past QImage triggers no copy-on-write, so a panel that merely shared the
            // source's pixels would turn black here.
            std::fill(buffer.begin(), buffer.end(), uchar{0});
        } else {
            source = QImage();
            buffer.clear();
        }

        QCOMPARE(shown.panel.Picture(), expected);
        QCOMPARE(shown.Grab(), expected.convertToFormat(QImage::Format_RGB32));
    }

    void clearingThePicture_bringsBackTheFlatColour() {
        TShownPanel shown(QSize(100, 40));
        shown.panel.SetPicture(Quarters(120, 70));
        shown.panel.SetPicture(QImage());

        QCOMPARE(PixelsOtherThan(shown.Grab(), kPanelColour), 0);
    }

    void assigningAPicture_repaintsAtOnce() {
        TShownPanel shown(QSize(100, 40));
        // Handles paints still pending from the showing, which would otherwise be counted below.
        QCoreApplication::processEvents();
        struct TPaintCounter : QObject {
            int paints = 0;
            bool eventFilter(QObject*, QEvent* event) override {
                paints += event->type() == QEvent::Paint;
                // False passes the event on, so the panel still paints while it is being counted.
                return false;
            }
        } counter;
        shown.panel.installEventFilter(&counter);

        shown.panel.SetPicture(Quarters(120, 70));  // no event loop runs in between

        // A repaint merely scheduled would leave 0 here, since it waits for the event loop.
        QCOMPARE(counter.paints, 1);
    }
};

QTEST_MAIN(ImagePanelTest)
#include "image_panel_test.moc"
