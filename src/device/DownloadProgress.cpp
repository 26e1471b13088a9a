#include "device/DownloadProgress.h"

#include "base/LanguageTable.h"

#include <chrono>

UiText DownloadStatus::text() const {
    return kind == Kind::PleaseWait ? UiText::Of("MESSAGE", 146) : UiText::Of("MESSAGE", 145);
}

std::string StatusText(const LanguageTable& texts, const DownloadStatus& status) {
    std::string s = texts.text(status.text());
    if (status.kind == DownloadStatus::Kind::TranslatingCase)
        s += std::to_string(status.completedCases);
    return s;
}

void BlockingProgress::Close() {
    std::lock_guard lock(mutex_);
    closed_ = true;
    changed_.notify_all();
}

void BlockingProgress::RequestStop() {
    std::lock_guard lock(mutex_);
    stop_ = true;
    changed_.notify_all();
}

void BlockingProgress::RunModal(const std::function<void()>& stop) {
    std::unique_lock lock(mutex_);
    shown_ = true;
    while (!closed_ && !stop_) {
        changed_.wait_for(lock, std::chrono::milliseconds(50));
        if (!stop_ && StopWanted())
            stop_ = true;
    }
    const bool stopped = stop_ && !closed_;
    lock.unlock();
    if (stopped && stop)
        stop();
    shown_ = false;
}
