// The process-wide settings of section SYSTEM of System.ini, and the COM port choice that lives in
// memory only.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

// Colours are 0x00BBGGRR (red in the low byte).
using Colour = std::uint32_t;

struct SystemSettings {
    int communication = 1;  // 1 = USB serial bridge, 0 = Bluetooth
    std::string hospital;   // at most 99 characters
    int predicted = 1;      // flow-volume predicted values: 1 = points, 0 = area
    int comPortNumber = -1; // not stored; -1 = find the bridge's port
    int denote = 0;         // evaluation bar parameter 0..4
    std::string language = "English";
    Colour bkColor = 0xFFFFFF;
    Colour curveColor = 0xB57160;
    Colour trendBkColor = 0xFFFFFF;
    Colour fvcColor = 0x9E9152;
    Colour fev1Color = 0xFF00FF;
    Colour fef50Color = 0x0000FF;
    Colour fef75Color = 0x2EA9C2;
    Colour fef2575Color = 0x003399;
    Colour refColor = 0xAF4144;
};
