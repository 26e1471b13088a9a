// The rows of a classic user database file as the reader process (kx30-mdb-reader) hands them
// back on its standard output. The import trusts nothing of it: the reader runs libmdb on a file
// that may be damaged or hostile, so every frame is checked before it becomes a row.
//
// A frame is a type byte, a 4-byte little-endian payload length and the payload:
//   'R' a row: ID present (1 byte, 0 or 1), ID (4 bytes, two's complement), PassWordFlag (1 byte,
//       0 or 1), then UserName, UserPassWord and CasePath, each a 4-byte length and its bytes
//   'E' the reader's own refusal: one English sentence (the file's name is added by the import)
//   'Z' the end: the number of rows before it (4 bytes)
// The stream is rows followed by exactly one 'E' or 'Z', and nothing after it.
#pragma once

#include "users/MdbUserRow.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// No payload is larger: a value of libmdb's is at most 16 KiB, a row holds three.
inline constexpr std::size_t kMaxMdbFramePayload = 1 << 20;

std::string EncodeMdbRowFrame(const MdbUserRow& row);
std::string EncodeMdbErrorFrame(std::string_view sentence);
std::string EncodeMdbEndFrame(std::size_t rowCount);

struct DecodedMdbFrames {
    enum class Kind {
        Rows,     // the whole table: `rows`, numbered 1, 2, ... in the order sent
        Refused,  // the reader refused the file: `error`
        Malformed // not what the reader writes: cut short, too long, or an unknown frame
    } kind = Kind::Malformed;
    std::vector<MdbUserRow> rows;
    std::string error;
};

DecodedMdbFrames DecodeMdbFrames(std::string_view bytes);
