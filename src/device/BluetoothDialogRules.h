// What the Bluetooth dialog computes, apart from its window: the layout of its controls from the
// client size, the list's radio-button ticks, and the scan bar's steps.
#pragma once

#include <vector>

struct DialogRect {
    int left = 0, top = 0, width = 0, height = 0;
    bool operator==(const DialogRect&) const = default;
};

struct BluetoothDialogLayout {
    DialogRect list, progress, connect, cancel;
};

// The controls' places for a client area of `w` × `h` pixels (integer divisions).
BluetoothDialogLayout LayOutBluetoothDialog(int w, int h);

// The entries' ticks after a click on entry `clicked` (-1: no entry), given the ticks before it.
// `onTickBox`: the click hit the entry's tick box, which toggles; a different ticked entry is
// cleared. Elsewhere on an entry: the ticked entry is cleared, or the clicked one becomes the
// only one ticked.
std::vector<bool> TicksAfterClick(std::vector<bool> ticks, int clicked, bool onTickBox);

// The scan bar, advanced by the dialog's 200 ms timer.
class ScanBar {
public:
    static constexpr int kMax = 100;
    // Steps shown after a device was found, before Connect is enabled.
    static constexpr int kFoundSteps = 25;

    enum class Tick {
        Running,   // the bar moved
        Succeeded, // found: Connect enabled, title "Success!", bar at 100
        Finished,  // found: title "Success!" again, bar hidden, timer stopped
    };

    // One timer tick. `found`: a device is connected.
    Tick Advance(bool found);
    int value() const { return value_; }

private:
    int value_ = 0;
    int foundSteps_ = 0;
};
