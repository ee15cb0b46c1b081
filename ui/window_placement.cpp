#include "ui/window_placement.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <QStandardPaths>
#include <QWidget>
#include <algorithm>
#include <optional>

namespace kelo::ui {
namespace {

constexpr char kGeometry[] = "geometry";
constexpr char kMaximized[] = "maximized";
constexpr char kFrame[] = "frame";
/// Far more than the places of thousands of packs take; a larger file is no file of ours.
constexpr qint64 kMaxFileSize = 256 << 10;
/// Beyond any screen's coordinates or sizes: a place outside them was never a window's.
constexpr qint64 kMaxCoordinate = 1 << 20;
/// The most the window manager's frame is taken to add, on each axis.
constexpr int kMaxFrame = 64;

/// What stands at `file`, through links: nothing, a regular file of a size a file of places
/// has, or something else, which is never opened (a FIFO would hang the start for good, a
/// device or a huge file never end or fill the memory).
enum class TFileState { Missing, Sane, Foreign };

TFileState StateOf(const QString& file) {
    const QFileInfo info(file);
    if (!info.exists() && !info.isSymLink()) {
        return TFileState::Missing;
    }
    return info.isFile() && info.size() <= kMaxFileSize ? TFileState::Sane : TFileState::Foreign;
}

/// The kept rectangle, when it is one a window could have had: its corners are taken as they
/// were read, and its size worked out wide, so that no sum overflows on the way.
std::optional<QRect> SaneRect(const QVariant& value) {
    if (!value.canConvert<QRect>()) {
        return std::nullopt;
    }
    const QRect rect = value.toRect();
    const qint64 left = rect.left();
    const qint64 top = rect.top();
    const qint64 width = qint64(rect.right()) - left + 1;
    const qint64 height = qint64(rect.bottom()) - top + 1;
    const auto within = [](qint64 v, qint64 low) { return v >= low && v <= kMaxCoordinate; };
    if (!within(left, -kMaxCoordinate) || !within(top, -kMaxCoordinate) || !within(width, 1) ||
        !within(height, 1)) {
        return std::nullopt;
    }
    return QRect(int(left), int(top), int(width), int(height));
}

/// The screen that shows most of `rect`, or the primary one when none shows any of it.
QScreen* ScreenFor(const QRect& rect) {
    QScreen* best = QGuiApplication::primaryScreen();
    qint64 bestArea = 0;
    for (QScreen* screen : QGuiApplication::screens()) {
        const QRect shared = screen->availableGeometry().intersected(rect);
        const qint64 area = static_cast<qint64>(shared.width()) * shared.height();
        if (area > bestArea) {
            best = screen;
            bestArea = area;
        }
    }
    return best;
}

}  // namespace

TWindowPlacement::TWindowPlacement(QString file, QByteArray packKey)
    : file_(std::move(file)), packKey_(std::move(packKey)) {}

QString TWindowPlacement::UserFile() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           "/kelo/windows.conf";
}

QByteArray TWindowPlacement::PackKey(const std::vector<std::string>& catalogueList) {
    QCryptographicHash digest(QCryptographicHash::Sha256);
    for (const std::string& record : catalogueList) {
        digest.addData(QByteArrayView(record.data(), static_cast<qsizetype>(record.size())));
        digest.addData(QByteArrayView("\n", 1));
    }
    return digest.result().toHex().left(32);
}

QRect TWindowPlacement::OnScreen(QRect frame, const QRect& screen) {
    frame.setWidth(std::clamp(frame.width(), 1, std::max(1, screen.width())));
    frame.setHeight(std::clamp(frame.height(), 1, std::max(1, screen.height())));
    frame.moveLeft(std::clamp(frame.left(), screen.left(), screen.right() - frame.width() + 1));
    frame.moveTop(std::clamp(frame.top(), screen.top(), screen.bottom() - frame.height() + 1));
    return frame;
}

void TWindowPlacement::Restore(QWidget& window) const {
    if (file_.isEmpty() || packKey_.isEmpty() || StateOf(file_) != TFileState::Sane) {
        return;
    }
    QSettings settings(file_, QSettings::IniFormat);
    settings.beginGroup(QString::fromLatin1(packKey_));
    const std::optional<QRect> kept = SaneRect(settings.value(kGeometry));
    if (!kept || kept->width() < window.minimumWidth() || kept->height() < window.minimumHeight()) {
        return;
    }
    // The frame the window manager adds is not known before the window is shown: the one it had
    // is taken, so that the whole frame fits on screen.
    const QSize frame = settings.value(kFrame)
                            .toSize()
                            .expandedTo(QSize(0, 0))
                            .boundedTo(QSize(kMaxFrame, kMaxFrame));
    const QRect screen = ScreenFor(*kept)->availableGeometry();
    const QRect placed = OnScreen(QRect(kept->topLeft(), kept->size() + frame), screen);
    // A screen smaller than the frame leaves the inside as small as the window lets it be.
    window.resize((placed.size() - frame).expandedTo(QSize(1, 1)));
    window.move(placed.topLeft());
    if (settings.value(kMaximized).toBool()) {
        window.setWindowState(window.windowState() | Qt::WindowMaximized);
    }
}

void TWindowPlacement::Keep(const QWidget& window) const {
    if (file_.isEmpty() || packKey_.isEmpty()) {
        return;
    }
    // The place is the frame's top left corner, as move() takes it, and the size the inside's.
    // Maximised or full screen, the window remembers the place it has in between.
    const bool normal = !(window.windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen));
    const QPoint frameOffset = window.geometry().topLeft() - window.pos();
    const QRect geometry = normal ? QRect(window.pos(), window.size())
                                  : window.normalGeometry().translated(-frameOffset);
    if (!geometry.isValid()) {
        return;
    }
    switch (StateOf(file_)) {
        case TFileState::Foreign:
            // Not read, so not rewritten either: a regular file too large to be ours gives way
            // to a new one, anything else (a FIFO, a folder, a device) stays as it is.
            if (!QFileInfo(file_).isFile() || !QFile::remove(file_)) {
                return;
            }
            break;
        case TFileState::Missing:
        case TFileState::Sane:
            break;
    }
    QSettings settings(file_, QSettings::IniFormat);
    settings.beginGroup(QString::fromLatin1(packKey_));
    settings.setValue(kGeometry, geometry);
    settings.setValue(kMaximized, bool(window.windowState() & Qt::WindowMaximized));
    if (normal) {
        settings.setValue(kFrame, window.frameGeometry().size() - window.size());
    }
}

}  // namespace kelo::ui
