/*
 * Shows the games as captioned icons and turns a double-click or Enter into GameChosen. Each item
 * carries the caller's index in its data; both event handlers read it back through SelectedGame,
 * so what is played depends on the selection alone, not on the pointer. Icons come from a cache
 * keyed by picture path, filled as games are appended. Painting goes through a delegate that
 * breaks the caption itself before handing the item to the style.
 */
#include "ui/game_list.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTextLayout>

#include "common/gbk.h"
#include "picture/picture.h"
#include "ui/app_icon.h"

namespace kelo::ui {
namespace {

// AppendGame writes the index under this role as qulonglong and SelectedGame reads it with
// toULongLong; the two must stay in step.
constexpr int kGameIndexRole = Qt::UserRole;

constexpr int kCaptionLines = 2;
constexpr int kItemPadding = 4;

QString FromGbk(const std::string& text) {
    return QString::fromStdString(GbkToUtf8(text));
}

/// Every item the same size: the picture and room for two lines of caption under it. A longer
/// caption is cut after its second line, which ends in an ellipsis.
class TGameItemDelegate : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override {
        // With a line spacing of 16 pixels an item is 120 + 8 + 12 = 140 wide and 70 + 32 + 12 =
        // 114 high, whatever its caption.
        return QSize(
            kThumbnailWidth + 2 * kItemPadding + 12,
            kThumbnailHeight + kCaptionLines * option.fontMetrics.lineSpacing() + 3 * kItemPadding);
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        QStyleOptionViewItem item = option;
        initStyleOption(&item, index);
        const QStyle* style = item.widget ? item.widget->style() : QApplication::style();
        // The style insets item text by this same margin on both sides. Breaking the caption for a
        // wider line would let the style wrap it again, past two lines.
        const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, &item, item.widget) + 1;
        item.text = GameCaptionLines(item.text, item.font, item.rect.width() - 2 * margin);
        item.displayAlignment = Qt::AlignHCenter | Qt::AlignTop;
        style->drawControl(QStyle::CE_ItemViewItem, &item, painter, item.widget);
    }
};

}  // namespace

QString GameCaptionLines(const QString& caption, const QFont& font, int width) {
    QTextLayout layout(caption, font);
    QTextOption wrapping;
    wrapping.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(wrapping);
    QStringList lines;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid() && lines.size() < kCaptionLines;
         line = layout.createLine()) {
        line.setLineWidth(width);
        QString text = caption.mid(line.textStart(), line.textLength());
        // The last line gets the whole rest of the caption, not just its own part: elidedText
        // returns it unchanged if it fits and otherwise cuts it with an ellipsis.
        if (lines.size() == kCaptionLines - 1) {
            text =
                QFontMetrics(font).elidedText(caption.mid(line.textStart()), Qt::ElideRight, width);
        }
        // A space left at the break would push the centred line off centre.
        lines << text.trimmed();
    }
    layout.endLayout();
    return lines.join(QLatin1Char('\n'));
}

TGameList::TGameList(QWidget* parent) : QListWidget(parent) {
    setViewMode(QListView::IconMode);
    setIconSize(QSize(kThumbnailWidth, kThumbnailHeight));
    setMovement(QListView::Static);
    setResizeMode(QListView::Adjust);
    setFlow(QListView::LeftToRight);
    setWrapping(true);
    setSpacing(kItemPadding);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setWordWrap(true);
    setUniformItemSizes(true);
    setItemDelegate(new TGameItemDelegate(this));
    // The chosen game stays marked while the focus is elsewhere (the player, a web sheet).
    QPalette colours = palette();
    for (const auto role : {QPalette::Highlight, QPalette::HighlightedText}) {
        colours.setColor(QPalette::Inactive, role, colours.color(QPalette::Active, role));
    }
    setPalette(colours);
}

void TGameList::AppendGame(const TGameInfo& game, std::size_t index, const std::string& runFolder) {
    // Passing the list as parent appends the item and gives the list ownership.
    auto* item = new QListWidgetItem(FromGbk(game.Name), this);
    item->setData(kGameIndexRole, QVariant::fromValue(static_cast<qulonglong>(index)));
    // The paths are joined as they stand, so the separator must already be in one of them.
    item->setIcon(Thumbnail(runFolder + game.PictureFile));
}

QIcon TGameList::Thumbnail(const std::string& picturePath) {
    // A catalogue may name one picture for many games: decoded once, the icon is shared by
    // every item that shows it.
    auto known = thumbnails_.find(picturePath);
    if (known == thumbnails_.end()) {
        const TPictureResult thumbnail = LoadThumbnail(picturePath);
        const QImage image = thumbnail.bitmap ? ToImage(*thumbnail.bitmap) : PlaceholderThumbnail();
        // The placeholder is cached too, so a picture that fails to load is not tried again for
        // the next game naming it.
        known = thumbnails_.emplace(picturePath, QIcon(QPixmap::fromImage(image))).first;
    }
    return known->second;
}

std::optional<std::size_t> TGameList::SelectedGame() const {
    const QList<QListWidgetItem*> selected = selectedItems();
    if (selected.isEmpty()) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(selected.front()->data(kGameIndexRole).toULongLong());
}

void TGameList::TakeKeys() {
    if (selectedItems().isEmpty() && count() > 0) {
        setCurrentRow(0);
    }
    setFocus(Qt::OtherFocusReason);
}

void TGameList::mousePressEvent(QMouseEvent* event) {
    // Cleared on the press, so that a double-click beside the games finds no selection when its
    // handler runs.
    if (!indexAt(event->position().toPoint()).isValid()) {
        clearSelection();
    }
    QListWidget::mousePressEvent(event);
}

void TGameList::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QListWidget::mouseDoubleClickEvent(event);
        return;
    }
    // The double-click's first press has selected the game under the pointer, if any.
    if (const std::optional<std::size_t> game = SelectedGame()) {
        emit GameChosen(*game);
    }
}

void TGameList::keyPressEvent(QKeyEvent* event) {
    // Return is the main key and Enter the keypad's. With nothing selected, either is swallowed
    // here.
    if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter) {
        QListWidget::keyPressEvent(event);
        return;
    }
    if (const std::optional<std::size_t> game = SelectedGame()) {
        emit GameChosen(*game);
    }
}

QImage PlaceholderThumbnail() {
    QImage image(kThumbnailWidth, kThumbnailHeight, QImage::Format_RGB888);
    image.fill(QColor(0xEE, 0xF0, 0xF3));
    QPainter painter(&image);
    const int side = 48;
    // Centres the icon: (120 - 48) / 2 = 36 from the left, (70 - 48) / 2 = 11 from the top.
    const QRect box((image.width() - side) / 2, (image.height() - side) / 2, side, side);
    painter.setOpacity(0.55);
    MakeApplicationIcon().paint(&painter, box);
    return image;
}

QImage ToImage(const TBitmap& bitmap) {
    // The row length is passed because QImage otherwise expects rows padded to 4 bytes: 121 pixels
    // take 363 bytes here, not 364. This constructor only borrows the pixels; the copy lets the
    // result outlive the bitmap.
    return QImage(bitmap.pixels.data(), bitmap.width, bitmap.height, bitmap.width * 3,
                  QImage::Format_RGB888)
        .copy();
}

}  // namespace kelo::ui
