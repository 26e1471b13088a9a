// The colour picker popup: a grid of colour swatches and a button that opens the full colour
// dialog for any other colour. It reports the colour picked and closes; a click outside it or
// Escape closes it without a colour.
#pragma once

#include <QFrame>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>

class QPushButton;
class QToolButton;

class ColourPopup : public QFrame {
    Q_OBJECT
public:
    static constexpr int kColumns = 8;
    static constexpr int kRows = 5;
    // The swatches, row by row, as 0x00BBGGRR.
    static const std::array<std::uint32_t, kColumns * kRows>& Palette();

    // `current` is marked when it is one of the swatches.
    ColourPopup(std::uint32_t current, const QString& othersText, QWidget* parent = nullptr);

    // Shows the popup with its top-left corner at `globalPos`, kept on the screen.
    void popup(const QPoint& globalPos);

    // How "Others..." asks for a colour; the full colour dialog unless a test replaces it.
    using OtherColourChooser =
        std::function<std::optional<std::uint32_t>(std::uint32_t current, QWidget* parent)>;
    void setOtherColourChooser(OtherColourChooser chooser) { chooseOther_ = std::move(chooser); }

    QToolButton* swatch(int index) const { return swatches_[static_cast<std::size_t>(index)]; }
    QPushButton* othersButton() const { return others_; }

signals:
    void colourPicked(std::uint32_t colour);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void pick(std::uint32_t colour);
    void onOthers();

    std::uint32_t current_;
    std::array<QToolButton*, kColumns * kRows> swatches_{};
    QPushButton* others_ = nullptr;
    OtherColourChooser chooseOther_;
};
