#pragma once

#include <QFrame>
#include <QImage>
#include <QString>

namespace kelo::ui {

/// A panel that shows a picture stretched over its whole area. Otherwise an ordinary panel: it
/// holds child widgets and keeps a panel's settings — bevel (the frame's shape and shadow,
/// raised by default), colour (the palette's window colour) and caption.
///
/// Painting: with a picture, the plain panel (colour, bevel, caption) is drawn first and the
/// picture stretched over the whole widget on top, its aspect ratio not kept, so only where the
/// picture is transparent does the panel show through. Without a picture the panel is one flat
/// area of its colour, with neither bevel nor caption.
class TImagePanel : public QFrame {
    Q_OBJECT
  public:
    explicit TImagePanel(QWidget* parent = nullptr);

    const QImage& Picture() const { return picture_; }

    /// Takes a copy of `picture` (the caller keeps its own; changing it later changes nothing
    /// here) and repaints at once. A null image clears the picture.
    void SetPicture(const QImage& picture);

    const QString& Caption() const { return caption_; }
    void SetCaption(const QString& caption);

    /// The panel's colour.
    QColor Color() const;
    void SetColor(const QColor& color);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    void PaintPlainPanel(QPainter& painter);

    QImage picture_;
    QString caption_;
};

}  // namespace kelo::ui
