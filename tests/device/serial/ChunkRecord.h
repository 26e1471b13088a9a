// What kx30-devsim recorded of the serial chunks it received (--chunk-record), one entry per
// chunk in the order they arrived.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

struct ReceivedChunk {
    int chunk = 0;
    int speed = 0;
    std::array<std::uint8_t, 6> data{};
    std::string answer; // two hex digits, or "none"

    // The data bytes as text, zeros included.
    std::string text() const { return std::string(data.begin(), data.end()); }
};

std::vector<ReceivedChunk> ReadChunkRecord(const std::filesystem::path& file);
