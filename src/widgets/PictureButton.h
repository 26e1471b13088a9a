// A push button that shows an icon above its caption, with a tooltip. The icons are the kit's own
// SVG pictures in the resources, named without folder or ending ("save" is icons/save.svg).
#pragma once

#include <QIcon>
#include <QString>
#include <QToolButton>

class PictureButton : public QToolButton {
    Q_OBJECT
public:
    explicit PictureButton(const QString& iconName, QWidget* parent = nullptr);

    // Caption and tooltip come from the caller's language table.
    void setTexts(const QString& caption, const QString& tooltip);

    // The largest point size (in half points, down to 6) at which the caption fits the button's
    // width in its parent's font.
    qreal fittingPointSize() const;
    // At most this point size for the caption (0: none), so that a row of buttons can show its
    // captions alike: each one at the size the longest of them fits.
    void setPointSizeCeiling(qreal size);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void fitIcon();
    qreal ceiling_ = 0;
};

// One of the kit's pictures (see PictureButton); a null icon for an unknown name.
QIcon KitIcon(const QString& name);
