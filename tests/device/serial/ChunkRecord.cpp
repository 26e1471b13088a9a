/*
 * Turns each line of the simulator's record into one entry; a missing file gives an empty list.
 */
#include "ChunkRecord.h"

#include <fstream>
#include <sstream>

std::vector<ReceivedChunk> ReadChunkRecord(const std::filesystem::path& file) {
    std::vector<ReceivedChunk> chunks;
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        ReceivedChunk c;
        std::string hex;
        fields >> c.chunk >> c.speed >> hex >> c.answer;
        // For "0A1B" only k = 0 and 1 run; the other four bytes stay zero.
        for (std::size_t k = 0; k < c.data.size() && 2 * k + 1 < hex.size(); ++k)
            c.data[k] = static_cast<std::uint8_t>(std::stoi(hex.substr(2 * k, 2), nullptr, 16));
        chunks.push_back(c);
    }
    return chunks;
}
