// Dialog units: the layout grid of the dialog templates, a quarter of the dialog font's average
// character width horizontally and an eighth of its height vertically.
#pragma once

#include <QFont>
#include <QRect>
#include <QSize>

class DialogUnits {
public:
    explicit DialogUnits(const QFont& font);
    DialogUnits(int averageCharWidth, int charHeight)
        : charWidth_(averageCharWidth), charHeight_(charHeight) {}

    int x(int units) const { return units * charWidth_ / 4; }
    int y(int units) const { return units * charHeight_ / 8; }
    QSize size(int w, int h) const { return {x(w), y(h)}; }
    QRect rect(int left, int top, int w, int h) const { return {x(left), y(top), x(w), y(h)}; }

    int averageCharWidth() const { return charWidth_; }
    int charHeight() const { return charHeight_; }

private:
    int charWidth_;
    int charHeight_;
};
