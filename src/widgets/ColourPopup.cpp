/*
 * Offers a grid of fixed colours and one button for a free choice, and reports the result through
 * colourPicked. A swatch emits its colour and closes the popup; the other button hides the popup,
 * waits for the chooser and emits only if a colour came back. Both paths emit before close(),
 * because closing also disposes of the popup.
 */
#include "widgets/ColourPopup.h"

#include "widgets/QtColour.h"

#include <QColorDialog>
#include <QGridLayout>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Swaps the red and blue bytes and leaves green in place: 0xFF6600 becomes 0x0066FF.
constexpr std::uint32_t Rgb(std::uint32_t hex) {
    return ((hex >> 16) & 0xFF) | (hex & 0xFF00) | ((hex & 0xFF) << 16);
}

constexpr int kSwatchSize = 18;

QIcon SwatchIcon(std::uint32_t colour) {
    QPixmap pixmap(kSwatchSize - 4, kSwatchSize - 4);
    pixmap.fill(ColourToQColor(colour));
    QPainter painter(&pixmap);
    painter.setPen(QColor(128, 128, 128));
    // A 1 pixel pen draws one pixel beyond the rectangle's width and height, so without the
    // shrinking the right and bottom lines would miss the pixmap.
    painter.drawRect(pixmap.rect().adjusted(0, 0, -1, -1));
    return QIcon(pixmap);
}

std::optional<std::uint32_t> FullColourDialog(std::uint32_t current, QWidget* parent) {
    const QColor chosen = QColorDialog::getColor(ColourToQColor(current), parent);
    // Cancelling the dialog returns an invalid colour; converted like the others, it would pass
    // for black.
    if (!chosen.isValid())
        return std::nullopt;
    return QColorToColour(chosen);
}

} // namespace

const std::array<std::uint32_t, ColourPopup::kColumns * ColourPopup::kRows>&
ColourPopup::Palette() {
    // Written as 0xRRGGBB for reading; stored red-low like every colour of the settings.
    static const std::array<std::uint32_t, kColumns* kRows> palette = {
        Rgb(0x000000), Rgb(0x993300), Rgb(0x333300), Rgb(0x003300), Rgb(0x003366), Rgb(0x000080),
        Rgb(0x333399), Rgb(0x333333), Rgb(0x800000), Rgb(0xFF6600), Rgb(0x808000), Rgb(0x008000),
        Rgb(0x008080), Rgb(0x0000FF), Rgb(0x6071B5), Rgb(0x808080), Rgb(0xFF0000), Rgb(0xFF9900),
        Rgb(0x99CC00), Rgb(0x339966), Rgb(0x33CCCC), Rgb(0x3366FF), Rgb(0x800080), Rgb(0x999999),
        Rgb(0xFF00FF), Rgb(0xFFCC00), Rgb(0xFFFF00), Rgb(0x00FF00), Rgb(0x00FFFF), Rgb(0x00CCFF),
        Rgb(0x993366), Rgb(0xC0C0C0), Rgb(0xFF99CC), Rgb(0xFFCC99), Rgb(0xFFFF99), Rgb(0xCCFFCC),
        Rgb(0xCCFFFF), Rgb(0x99CCFF), Rgb(0xCC99FF), Rgb(0xFFFFFF),
    };
    return palette;
}

ColourPopup::ColourPopup(std::uint32_t current, const QString& othersText, QWidget* parent)
    : QFrame(parent, Qt::Popup), current_(current), chooseOther_(FullColourDialog) {
    // The popup must be created with new, and a pointer to it must not be used after it has
    // closed.
    setAttribute(Qt::WA_DeleteOnClose);
    setFrameStyle(QFrame::StyledPanel | QFrame::Raised);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(4, 4, 4, 4);
    outer->setSpacing(4);
    auto* grid = new QGridLayout;
    grid->setSpacing(2);
    outer->addLayout(grid);
    const auto& palette = Palette();
    for (std::size_t i = 0; i < palette.size(); ++i) {
        auto* b = new QToolButton(this);
        b->setAutoRaise(true);
        b->setCheckable(true);
        b->setChecked(palette[i] == current);
        b->setFixedSize(kSwatchSize, kSwatchSize);
        b->setIcon(SwatchIcon(palette[i]));
        b->setIconSize(QSize(kSwatchSize - 4, kSwatchSize - 4));
        const QColor c = ColourToQColor(palette[i]);
        b->setToolTip(c.name(QColor::HexRgb).toUpper());
        connect(b, &QToolButton::clicked, this, [this, colour = palette[i]] { pick(colour); });
        // Fills row by row: index 10 lands in row 1, column 2.
        grid->addWidget(b, static_cast<int>(i) / kColumns, static_cast<int>(i) % kColumns);
        swatches_[i] = b;
    }
    others_ = new QPushButton(othersText, this);
    connect(others_, &QPushButton::clicked, this, &ColourPopup::onOthers);
    outer->addWidget(others_);
}

void ColourPopup::popup(const QPoint& globalPos) {
    // The popup has not been shown yet, so its size has to be settled before width() and height()
    // are used below.
    adjustSize();
    QPoint pos = globalPos;
    if (const QScreen* screen = QGuiApplication::screenAt(globalPos)) {
        const QRect area = screen->availableGeometry();
        // QRect::right() is the last pixel inside, hence the + 1: with an area from 0 to 1919 and
        // a width of 160, a wanted x of 1850 becomes 1760. The outer max lets the left edge win if
        // the popup is wider than the area.
        pos.setX(std::max(area.left(), std::min(pos.x(), area.right() - width() + 1)));
        pos.setY(std::max(area.top(), std::min(pos.y(), area.bottom() - height() + 1)));
    }
    move(pos);
    show();
}

void ColourPopup::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QFrame::keyPressEvent(event);
}

void ColourPopup::pick(std::uint32_t colour) {
    emit colourPicked(colour);
    close();
}

void ColourPopup::onOthers() {
    // A popup closes when another window takes the input, so it steps aside before the dialog.
    hide();
    // The dialog gets the popup's parent as its owner, since the popup itself is hidden by now.
    QWidget* owner = parentWidget();
    // An empty chooser counts as no choice; calling an empty std::function would throw.
    if (const std::optional<std::uint32_t> chosen =
            chooseOther_ ? chooseOther_(current_, owner) : std::nullopt)
        emit colourPicked(*chosen);
    close();
}
