#include "device/BluetoothDialogRules.h"

BluetoothDialogLayout LayOutBluetoothDialog(int w, int h) {
    const int a = w / 12;
    const int c = h / 15;
    const int third = (w - 2 * a) / 3;
    const int barHeight = h / 25;
    BluetoothDialogLayout l;
    const int listBottom = h - 4 * c - barHeight + a;
    l.list = {a, c, w - 2 * a, listBottom - c};
    l.progress = {a, listBottom + c / 2, w - 2 * a, barHeight};
    l.connect = {a, h - 2 * c, third, c};
    l.cancel = {w - a - third, h - 2 * c, third, c};
    return l;
}

std::vector<bool> TicksAfterClick(std::vector<bool> ticks, int clicked, bool onTickBox) {
    if (clicked < 0 || clicked >= static_cast<int>(ticks.size()))
        return ticks;
    int ticked = -1;
    for (int i = 0; i < static_cast<int>(ticks.size()) && ticked < 0; ++i)
        if (ticks[static_cast<std::size_t>(i)])
            ticked = i;
    const auto at = [&](int i) { return ticks[static_cast<std::size_t>(i)]; };
    if (onTickBox) {
        if (ticked >= 0 && ticked != clicked)
            at(ticked) = false;
        at(clicked) = !at(clicked);
    } else if (ticked == clicked) {
        at(clicked) = false;
    } else {
        if (ticked >= 0)
            at(ticked) = false;
        at(clicked) = true;
    }
    return ticks;
}

ScanBar::Tick ScanBar::Advance(bool found) {
    // Once found, the bar runs its 25 steps (one per tick, 200 ms apart) before Connect opens.
    if (found && foundSteps_ < kFoundSteps) {
        value_ = value_ >= kMax ? 0 : value_ + 1;
        if (++foundSteps_ < kFoundSteps)
            return Tick::Running;
        value_ = kMax;
        return Tick::Succeeded;
    }
    if (value_ >= kMax) {
        if (found)
            return Tick::Finished;
        value_ = 0;
        return Tick::Running;
    }
    ++value_;
    return Tick::Running;
}
