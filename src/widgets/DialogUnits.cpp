#include "widgets/DialogUnits.h"

#include <QFontMetrics>

namespace {
// The average over the Latin letters, as dialog templates measure it; a font's own average
// width can be far off for a CJK font.
int AverageLetterWidth(const QFontMetrics& m) {
    static const QString letters =
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    return (m.horizontalAdvance(letters) / 26 + 1) / 2;
}
} // namespace

DialogUnits::DialogUnits(const QFont& font) {
    const QFontMetrics m(font);
    charWidth_ = AverageLetterWidth(m);
    charHeight_ = m.height();
}
