// The main window's posted messages. Several windows post them, so their numbers are fixed;
// each is a custom event type carrying the two parameters of the message.
#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <memory>

// Redraw the charts; both parameters 0 also re-applies every text of the window.
inline constexpr QEvent::Type kRedrawMessage = static_cast<QEvent::Type>(0x4DC);
// Redraw the evaluation bar.
inline constexpr QEvent::Type kRedrawBarMessage = static_cast<QEvent::Type>(0x4DE);
// A number field lost the focus; wParam is its control id.
inline constexpr QEvent::Type kNumberFieldLeftMessage = static_cast<QEvent::Type>(0x4DF);

class PanelMessage : public QEvent {
public:
    PanelMessage(QEvent::Type type, long long wParam, long long lParam)
        : QEvent(type), wParam(wParam), lParam(lParam) {}
    const long long wParam;
    const long long lParam;
};

// Posts, never sends: the message is handled after the current handler has returned.
inline void PostPanelMessage(QObject* to, QEvent::Type type, long long wParam = 0,
                             long long lParam = 0) {
    auto message = std::make_unique<PanelMessage>(type, wParam, lParam);
    QCoreApplication::postEvent(to, message.release()); // the event queue owns it now
}
