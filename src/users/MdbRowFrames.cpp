#include "users/MdbRowFrames.h"

#include <climits>
#include <cstdint>
#include <sodium.h>

namespace {
constexpr char kRow = 'R';
constexpr char kError = 'E';
constexpr char kEnd = 'Z';

void Put32(std::string& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(char((v >> (8 * i)) & 0xFF));
}

std::string Frame(char type, const std::string& payload) {
    std::string out(1, type);
    Put32(out, std::uint32_t(payload.size()));
    return out + payload;
}

void PutText(std::string& out, std::string_view text) {
    Put32(out, std::uint32_t(text.size()));
    out.append(text);
}

// Reads from a span of bytes; every read fails once one has run past the end.
class Cursor {
public:
    explicit Cursor(std::string_view bytes) : bytes_(bytes) {}
    bool atEnd() const { return at_ == bytes_.size(); }
    bool ok() const { return ok_; }

    std::uint32_t u32() {
        if (!take(4))
            return 0;
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i)
            v |= std::uint32_t(std::uint8_t(bytes_[at_ - 4 + i])) << (8 * i);
        return v;
    }
    std::uint8_t u8() { return take(1) ? std::uint8_t(bytes_[at_ - 1]) : 0; }
    std::string_view bytes(std::size_t n) {
        return take(n) ? bytes_.substr(at_ - n, n) : std::string_view();
    }
    // A 0 or a 1; anything else spoils the cursor.
    bool flag() {
        const std::uint8_t v = u8();
        if (v > 1)
            ok_ = false;
        return v == 1;
    }

private:
    bool take(std::size_t n) {
        if (!ok_ || bytes_.size() - at_ < n) {
            ok_ = false;
            return false;
        }
        at_ += n;
        return true;
    }
    std::string_view bytes_;
    std::size_t at_ = 0;
    bool ok_ = true;
};

// The clear passwords of rows that are dropped.
void Wipe(std::vector<MdbUserRow>& rows) {
    for (MdbUserRow& r : rows)
        sodium_memzero(r.passWord.data(), r.passWord.size());
    rows.clear();
}

bool DecodeRow(std::string_view payload, MdbUserRow& row) {
    Cursor c(payload);
    const bool hasId = c.flag();
    const auto id = std::int32_t(c.u32());
    if (hasId)
        row.id = id;
    else if (id != 0)
        return false; // the reader writes no ID as zero: one stream for one table
    row.passWordFlag = c.flag() ? 1 : 0;
    for (std::string* text : {&row.userName, &row.passWord, &row.casePath})
        *text = std::string(c.bytes(c.u32()));
    return c.ok() && c.atEnd();
}
} // namespace

std::string EncodeMdbRowFrame(const MdbUserRow& row) {
    std::string payload(1, row.id ? '\1' : '\0');
    Put32(payload, std::uint32_t(row.id.value_or(0)));
    payload.push_back(row.passWordFlag != 0 ? '\1' : '\0');
    PutText(payload, row.userName);
    PutText(payload, row.passWord);
    PutText(payload, row.casePath);
    return Frame(kRow, payload);
}

std::string EncodeMdbErrorFrame(std::string_view sentence) {
    return Frame(kError, std::string(sentence));
}

std::string EncodeMdbEndFrame(std::size_t rowCount) {
    std::string payload;
    Put32(payload, std::uint32_t(rowCount));
    return Frame(kEnd, payload);
}

DecodedMdbFrames DecodeMdbFrames(std::string_view bytes) {
    DecodedMdbFrames out;
    const auto malformed = [&] {
        Wipe(out.rows);
        out = DecodedMdbFrames{};
        return out;
    };
    Cursor c(bytes);
    while (true) {
        const char type = char(c.u8());
        const std::uint32_t length = c.u32();
        if (!c.ok() || length > kMaxMdbFramePayload)
            return malformed();
        const std::string_view payload = c.bytes(length);
        if (!c.ok())
            return malformed();
        if (type == kRow) {
            MdbUserRow row;
            if (out.rows.size() >= std::size_t(INT_MAX) || !DecodeRow(payload, row)) {
                sodium_memzero(row.passWord.data(), row.passWord.size());
                return malformed();
            }
            row.row = int(out.rows.size()) + 1;
            out.rows.push_back(std::move(row));
            continue;
        }
        if (type == kError) {
            Wipe(out.rows);
            out.error = std::string(payload);
            out.kind = DecodedMdbFrames::Kind::Refused;
        } else if (type == kEnd) {
            Cursor count(payload);
            const std::uint32_t sent = count.u32();
            if (!count.ok() || sent != out.rows.size() || !count.atEnd())
                return malformed();
            out.kind = DecodedMdbFrames::Kind::Rows;
        } else {
            return malformed();
        }
        // The last frame: nothing may follow it.
        return c.atEnd() ? out : malformed();
    }
}
