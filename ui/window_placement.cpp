#include "ui/window_placement.h"

#include <QCryptographicHash>
#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <QStandardPaths>
#include <QWidget>
#include <algorithm>

namespace kelo::ui {
namespace {

constexpr char kGeometry[] = "geometry";
constexpr char kMaximized[] = "maximized";
constexpr char kFrame[] = "frame";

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
    frame.setWidth(std::min(frame.width(), screen.width()));
    frame.setHeight(std::min(frame.height(), screen.height()));
    frame.moveLeft(std::clamp(frame.left(), screen.left(), screen.right() - frame.width() + 1));
    frame.moveTop(std::clamp(frame.top(), screen.top(), screen.bottom() - frame.height() + 1));
    return frame;
}

void TWindowPlacement::Restore(QWidget& window) const {
    if (file_.isEmpty() || packKey_.isEmpty()) {
        return;
    }
    QSettings settings(file_, QSettings::IniFormat);
    settings.beginGroup(QString::fromLatin1(packKey_));
    const QRect kept = settings.value(kGeometry).toRect();
    if (!kept.isValid() || kept.width() < window.minimumWidth() ||
        kept.height() < window.minimumHeight()) {
        return;
    }
    // The frame the window manager adds is not known before the window is shown: the one it had
    // is taken, so that the whole frame fits on screen.
    const QSize frame =
        settings.value(kFrame).toSize().expandedTo(QSize(0, 0)).boundedTo(QSize(64, 64));
    const QRect placed =
        OnScreen(QRect(kept.topLeft(), kept.size() + frame), ScreenFor(kept)->availableGeometry());
    window.resize(placed.size() - frame);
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
    QSettings settings(file_, QSettings::IniFormat);
    settings.beginGroup(QString::fromLatin1(packKey_));
    settings.setValue(kGeometry, geometry);
    settings.setValue(kMaximized, bool(window.windowState() & Qt::WindowMaximized));
    if (normal) {
        settings.setValue(kFrame, window.frameGeometry().size() - window.size());
    }
}

}  // namespace kelo::ui
