// The start-up picture: loaded once, shown borderless and centred at its own pixel size, gone
// after two seconds. Without a readable picture nothing is shown.
#pragma once

#include <QImage>
#include <QPointer>
#include <QWidget>
#include <filesystem>

class SplashPicture {
public:
    // Loads the picture; a missing or unreadable file leaves none (no message).
    explicit SplashPicture(const std::filesystem::path& file);
    ~SplashPicture();
    SplashPicture(const SplashPicture&) = delete;
    SplashPicture& operator=(const SplashPicture&) = delete;

    bool hasPicture() const { return !image_.isNull(); }
    QSize size() const { return image_.size(); }

    // Shows the popup over `owner`'s screen for `milliseconds`.
    void show(QWidget* owner, int milliseconds = 2000);
    // The popup while it is shown, else null.
    QWidget* popup() const { return popup_; }

private:
    QImage image_;
    QPointer<QWidget> popup_;
};
