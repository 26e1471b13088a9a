// What is known of the device from its last download: its firmware version and the line speed it
// reported. Written by the download's worker, read by the About box at any time.
#pragma once

#include <atomic>

struct DeviceFacts {
    // Until a device reports itself: the values the About box has always shown.
    std::atomic<float> version{1.2f};
    std::atomic<int> lineSpeed{115200};
};
