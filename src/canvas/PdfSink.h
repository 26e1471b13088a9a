// Where a saved PDF document goes: called with its bytes piece by piece, in order; returning
// false stops the save (a full disk, a vanished folder).
#pragma once

#include <cstdint>
#include <functional>
#include <span>

using PdfSink = std::function<bool(std::span<const std::uint8_t>)>;
