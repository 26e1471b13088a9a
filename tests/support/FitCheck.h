// Whether a window's texts fit their widgets: the width each text needs in the widget's font
// (QFontMetrics::horizontalAdvance, plus the box or mark and the spacing the style draws before
// it) against the width the widget has. Only widgets the user can see are judged.
#pragma once

#include <QAbstractButton>
#include <QCheckBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStringList>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTableView>
#include <QTextBoundaryFinder>
#include <QTextDocument>
#include <QToolButton>
#include <QWidget>
#include <algorithm>

namespace fitcheck {

// The text as drawn: a "&" that marks the shortcut letter is not drawn, "&&" is one "&".
inline QString Shown(QString text) {
    text.replace(QLatin1String("&&"), QString(QChar(0xE000)));
    text.remove('&');
    text.replace(QChar(0xE000), '&');
    return text;
}

inline int WidestLine(const QFontMetrics& fm, const QString& text) {
    int widest = 0;
    for (const QString& line : text.split('\n'))
        widest = std::max(widest, fm.horizontalAdvance(line));
    return widest;
}

inline QString Name(const QWidget& w, const QString& text) {
    QString n = QString::fromLatin1(w.metaObject()->className());
    if (!w.objectName().isEmpty())
        n += " " + w.objectName();
    return n + " \"" + text + "\"";
}

// "needs N px, has M" for a text that is cut, or nothing.
inline void Judge(QStringList& out, const QWidget& w, const QString& text, int need, int have,
                  const char* what = "wide") {
    if (need > have)
        out << QStringLiteral("%1 needs %2 px %3, has %4")
                   .arg(Name(w, text))
                   .arg(need)
                   .arg(QLatin1String(what))
                   .arg(have);
}

inline void CheckLabel(QStringList& out, const QLabel& l) {
    if (l.text().isEmpty() || l.textFormat() == Qt::RichText ||
        (l.textFormat() == Qt::AutoText && Qt::mightBeRichText(l.text())))
        return;
    const QFontMetrics fm(l.font());
    const QString text = l.buddy() ? Shown(l.text()) : l.text();
    const int indent = l.indent() > 0 ? l.indent() : 0;
    const QRect room =
        l.contentsRect().adjusted(l.margin() + indent, l.margin(), -l.margin(), -l.margin());
    if (l.wordWrap()) {
        // Wrapped: every piece between two places where a line may break (a blank, or between
        // two Chinese characters) fits a line, and all the lines fit the height.
        for (const QString& line : text.split('\n')) {
            QTextBoundaryFinder breaks(QTextBoundaryFinder::Line, line);
            qsizetype from = 0;
            for (qsizetype at = breaks.toNextBoundary(); at >= 0; at = breaks.toNextBoundary()) {
                Judge(out, l, text, fm.horizontalAdvance(line.mid(from, at - from).trimmed()),
                      room.width());
                from = at;
            }
        }
        Judge(out, l, text, l.heightForWidth(l.width()), l.height(), "high");
        return;
    }
    Judge(out, l, text, WidestLine(fm, text), room.width());
    const int lines = static_cast<int>(text.count('\n')) + 1;
    Judge(out, l, text, fm.height() + (lines - 1) * fm.lineSpacing(), room.height(), "high");
}

// A check box or radio button: the mark, the spacing after it and the text, as the style
// measures them for its size hint.
inline void CheckMarkButton(QStringList& out, const QAbstractButton& b, bool radio) {
    if (b.text().isEmpty()) {
        out << Name(b, QString()) + " has no text beside its mark";
        return;
    }
    QStyleOptionButton option;
    option.initFrom(&b);
    const QStyle* style = b.style();
    const int mark = style->pixelMetric(
        radio ? QStyle::PM_ExclusiveIndicatorWidth : QStyle::PM_IndicatorWidth, &option, &b);
    const int spacing = style->pixelMetric(
        radio ? QStyle::PM_RadioButtonLabelSpacing : QStyle::PM_CheckBoxLabelSpacing, &option, &b);
    const QFontMetrics fm(b.font());
    const QString text = Shown(b.text());
    Judge(out, b, text, mark + spacing + WidestLine(fm, text), b.width());
    Judge(out, b, text, std::max(fm.height(), mark), b.height(), "high");
}

inline void CheckPushButton(QStringList& out, const QPushButton& b) {
    if (b.text().isEmpty())
        return;
    const int margin = b.style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, &b);
    const int icon = b.icon().isNull() ? 0 : b.iconSize().width() + 4;
    const QString text = Shown(b.text());
    Judge(out, b, text, WidestLine(QFontMetrics(b.font()), text) + icon + margin, b.width());
}

inline void CheckGroupTitle(QStringList& out, const QGroupBox& g) {
    if (g.title().isEmpty())
        return;
    const QString text = Shown(g.title());
    const int check = g.isCheckable() ? g.style()->pixelMetric(QStyle::PM_IndicatorWidth) + 4 : 0;
    Judge(out, g, text, QFontMetrics(g.font()).horizontalAdvance(text) + check + 8, g.width());
}

// A read-only field shows a text of the program (a hint, a value), not one the user types.
inline void CheckReadOnlyField(QStringList& out, const QLineEdit& e) {
    if (!e.isReadOnly() || e.text().isEmpty() || e.echoMode() != QLineEdit::Normal)
        return;
    const QMargins m = e.textMargins();
    const int frame = e.hasFrame() ? 2 * e.style()->pixelMetric(QStyle::PM_DefaultFrameWidth) : 0;
    // QLineEdit keeps a 2-pixel margin on each side inside its frame.
    const int need =
        QFontMetrics(e.font()).horizontalAdvance(e.text()) + m.left() + m.right() + frame + 4;
    Judge(out, e, e.text(), need, e.width());
}

// The column titles of a list: each title fits its column, and the columns reach across the
// list, so that no part of the header is a column without a title.
inline void CheckHeader(QStringList& out, const QHeaderView& h) {
    if (h.orientation() != Qt::Horizontal || !h.model())
        return;
    const int margin = h.style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, &h);
    const QFontMetrics fm(h.font());
    int right = 0;
    for (int s = 0; s < h.count(); ++s) {
        if (h.isSectionHidden(s))
            continue;
        const QString text = h.model()->headerData(s, Qt::Horizontal).toString();
        Judge(out, h, text, fm.horizontalAdvance(text) + 2 * margin, h.sectionSize(s));
        right = std::max(right, h.sectionViewportPosition(s) + h.sectionSize(s));
    }
    if (h.count() > 0 && right < h.viewport()->width() - 1)
        out << QStringLiteral("%1 columns end at %2 px of %3")
                   .arg(Name(h, QString()))
                   .arg(right)
                   .arg(h.viewport()->width());
}

inline QStringList Misfits(const QWidget& window) {
    QStringList out;
    for (const QWidget* w : window.findChildren<QWidget*>()) {
        if (!w->isVisibleTo(&window) || w->width() <= 0)
            continue;
        if (const auto* l = qobject_cast<const QLabel*>(w))
            CheckLabel(out, *l);
        else if (const auto* r = qobject_cast<const QRadioButton*>(w))
            CheckMarkButton(out, *r, true);
        else if (const auto* c = qobject_cast<const QCheckBox*>(w))
            CheckMarkButton(out, *c, false);
        else if (const auto* p = qobject_cast<const QPushButton*>(w))
            CheckPushButton(out, *p);
        else if (const auto* g = qobject_cast<const QGroupBox*>(w))
            CheckGroupTitle(out, *g);
        else if (const auto* e = qobject_cast<const QLineEdit*>(w))
            CheckReadOnlyField(out, *e);
        else if (const auto* h = qobject_cast<const QHeaderView*>(w))
            CheckHeader(out, *h);
    }
    return out;
}

} // namespace fitcheck
