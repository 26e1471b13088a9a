// The colour type shared by the settings and every drawing surface.
#pragma once

#include <cstdint>

// Colours are 0x00BBGGRR (red in the low byte).
using Colour = std::uint32_t;
