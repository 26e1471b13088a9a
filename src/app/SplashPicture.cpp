/*
 * Reads the picture file once into an image and shows it in a popup that closes itself on a timer.
 * The popup can vanish before its SplashPicture does, so it is tracked through a QPointer, which
 * turns null when the widget is deleted.
 */
#include "app/SplashPicture.h"

#include "base/IniFile.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QImageReader>
#include <QPainter>
#include <QScreen>
#include <QTimer>

namespace {
constexpr std::uintmax_t kMaxPictureBytes = 32u << 20;

class SplashPopup : public QWidget {
public:
    SplashPopup(const QImage& image, QWidget* owner)
        : QWidget(owner, Qt::SplashScreen | Qt::FramelessWindowHint), image_(image) {
        // Closing must delete the widget, or popup_ would stay set and block a later show().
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
    // Read by us first: a pipe or a device in the picture's place would block Qt's reader, and
    // with it the start of the program.
    const std::optional<std::string> bytes = ReadWholeFile(file, kMaxPictureBytes);
    if (!bytes)
        return;
    QByteArray data(bytes->data(), static_cast<qsizetype>(bytes->size()));
    QBuffer buffer(&data);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    // Data that cannot be decoded gives a null image, so hasPicture() is false.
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
        // A 400 x 300 picture on a 1920 x 1080 screen at the origin lands at (759, 389).
        popup->move(area.center() - QPoint(image_.width() / 2, image_.height() / 2));
    }
    popup->show();
    popup->raise();
    // With the popup as context, the timer does nothing if the popup is destroyed first.
    QTimer::singleShot(milliseconds, popup, &QWidget::close);
}
