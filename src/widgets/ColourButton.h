// A push button whose face is filled with its colour; a click opens the colour picker popup next
// to it, and the colour picked there becomes the button's colour.
#pragma once

#include "widgets/QtColour.h"

#include <QPushButton>
#include <cstdint>

class ColourPopup;

// SETTING/134 "Others...": the caption that the dialogs with colour buttons look up for the
// picker's button (setOthersText).
inline constexpr int kTextColourOthers = 134;

class ColourButton : public QPushButton {
    Q_OBJECT
public:
    // The picker opens this far to the right of the button's right edge, level with its top.
    static constexpr int kPickerGap = 10;

    explicit ColourButton(QWidget* parent = nullptr);

    std::uint32_t colour() const { return colour_; }
    void setColour(std::uint32_t colour);
    // The caption of the picker's button for the full colour dialog.
    void setOthersText(const QString& text) { othersText_ = text; }

    // Opens the picker preset to the button's colour; the popup deletes itself when it closes.
    ColourPopup* openPicker();

signals:
    void colourChanged(std::uint32_t colour);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::uint32_t colour_ = 0xFFFFFF;
    QString othersText_;
};
