/*
 * Reads the picture once, then shows it in a borderless popup that deletes itself when closed. The
 * QPointer turns null on that deletion, whether the timer or the owner's destruction led to it, so
 * popup_ tells show and the destructor whether a popup still exists.
 */
#include "app/SplashPicture.h"

#include <QGuiApplication>
#include <QImageReader>
#include <QPainter>
#include <QScreen>
#include <QTimer>

namespace {
class SplashPopup : public QWidget {
public:
    SplashPopup(const QImage& image, QWidget* owner)
        : QWidget(owner, Qt::SplashScreen | Qt::FramelessWindowHint), image_(image) {
        setAttribute(Qt::WA_DeleteOnClose);
        setFixedSize(image.size());
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.drawImage(0, 0, image_);
    }

private:
    QImage image_;
};
} // namespace

SplashPicture::SplashPicture(const std::filesystem::path& file) {
    QImageReader reader(QString::fromStdString(file.string()));
    reader.setAutoTransform(true);
    image_ = reader.read();
}

SplashPicture::~SplashPicture() {
    if (popup_)
        delete popup_.data();
}

void SplashPicture::show(QWidget* owner, int milliseconds) {
    if (!hasPicture() || popup_)
        return;
    auto* popup = new SplashPopup(image_, owner);
    popup_ = popup;
    QScreen* screen = owner && owner->screen() ? owner->screen() : QGuiApplication::primaryScreen();
    if (screen) {
        const QRect area = screen->geometry();
        // Half the picture size is taken off the screen's centre: a 400 x 300 picture starts 200
        // left of it and 150 above.
        popup->move(area.center() - QPoint(image_.width() / 2, image_.height() / 2));
    }
    popup->show();
    popup->raise();
    // With the popup as context, the timer does nothing if the popup is already gone.
    QTimer::singleShot(milliseconds, popup, &QWidget::close);
}
