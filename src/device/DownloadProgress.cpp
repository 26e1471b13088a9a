/*
 * Turns download states and results into text, and implements the progress that has no window.
 * RunModal blocks its caller while other threads end the wait through Close or RequestStop. The
 * mutex guards both end flags, and the condition variable wakes the waiting loop.
 */
#include "device/DownloadProgress.h"

#include "base/LanguageTable.h"

#include <chrono>
#include <initializer_list>

UiText DownloadStatus::text() const {
    return kind == Kind::PleaseWait ? UiText::Of("MESSAGE", kTextPleaseWait)
                                    : UiText::Of("MESSAGE", kTextTranslateCase);
}

std::string StatusText(const LanguageTable& texts, const DownloadStatus& status) {
    std::string s = texts.text(status.text());
    if (status.kind == DownloadStatus::Kind::TranslatingCase)
        s += std::to_string(status.completedCases);
    return s;
}

namespace {
// Fills the "%d" of `text` in order with `numbers`; a number without its "%d" is added at the end.
std::string Fill(std::string text, std::initializer_list<int> numbers) {
    // Searching resumes behind each inserted number: "Test %d: %d samples" with 3 and 412 gives
    // "Test 3: 412 samples".
    std::size_t from = 0;
    for (const int n : numbers) {
        const std::size_t at = text.find("%d", from);
        const std::string digits = std::to_string(n);
        if (at == std::string::npos) {
            text += " " + digits;
            from = text.size();
        } else {
            text.replace(at, 2, digits);
            from = at + digits.size();
        }
    }
    return text;
}
} // namespace

std::string StatusDetail(const LanguageTable& texts, const DownloadStatus& status) {
    if (status.kind != DownloadStatus::Kind::TranslatingCase)
        return {};
    // The test now arriving is one past the completed ones, so 2 completed cases show as test 3.
    return Fill(texts.text("MESSAGE", kTextReceivingTest),
                {status.completedCases + 1, status.samples});
}

std::vector<std::string> SummaryLines(const LanguageTable& texts, const DownloadSummary& s) {
    // With 5 received and 2 added, 3 were stored before and get a line of their own.
    const int old = s.received - s.added;
    if (s.received <= 0)
        return {texts.text("MESSAGE", kTextNoTests)};
    if (s.received == 1)
        return {texts.text("MESSAGE", s.added == 1 ? kTextReceivedOneNew : kTextReceivedOneOld)};
    std::vector<std::string> lines{
        Fill(texts.text("MESSAGE", kTextReceivedSome), {s.received, s.added})};
    if (old == 1)
        lines.push_back(texts.text("MESSAGE", kTextOneAlreadyStored));
    else if (old > 1)
        lines.push_back(Fill(texts.text("MESSAGE", kTextAlreadyStored), {old}));
    return lines;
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
    // Each download starts afresh; the worker closes only after the window was shown.
    closed_ = false;
    stop_ = false;
    shown_ = true;
    while (!closed_ && !stop_) {
        // The timeout makes StopWanted polled about every 50 ms even when nobody notifies.
        changed_.wait_for(lock, std::chrono::milliseconds(50));
        // StopWanted runs with the mutex held, so an override must not call Close or RequestStop,
        // which would deadlock.
        if (!stop_ && StopWanted())
            stop_ = true;
    }
    // When both flags are set, the close wins and the stop callback is not called.
    const bool stopped = stop_ && !closed_;
    // Released before the callback, so that Close can take the mutex while stop runs.
    lock.unlock();
    if (stopped && stop)
        stop();
    shown_ = false;
}
