#include "JetFileWriter.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <optional>

namespace jet {
namespace {
constexpr std::size_t kPageSize = 4096;
using Bytes = std::vector<std::uint8_t>;
using Page = std::array<std::uint8_t, kPageSize>;

void Put16(std::uint8_t* at, std::uint32_t v) {
    at[0] = std::uint8_t(v);
    at[1] = std::uint8_t(v >> 8);
}
void Put32(std::uint8_t* at, std::uint32_t v) {
    Put16(at, v);
    Put16(at + 2, v >> 16);
}
void Append16(Bytes& b, std::uint32_t v) {
    b.push_back(std::uint8_t(v));
    b.push_back(std::uint8_t(v >> 8));
}
void AppendUcs2(Bytes& b, const std::u16string& s) {
    for (char16_t c : s)
        Append16(b, c);
}

// RC4 as the notes describe the mask of page 0: key 0x6b39dac7 in little-endian byte order.
void Rc4(std::uint8_t* data, std::size_t n, const std::array<std::uint8_t, 4>& key) {
    std::array<std::uint8_t, 256> s{};
    for (int i = 0; i < 256; ++i)
        s[i] = std::uint8_t(i);
    for (int i = 0, j = 0; i < 256; ++i) {
        j = (j + s[i] + key[i % key.size()]) & 0xFF;
        std::swap(s[i], s[j]);
    }
    for (std::size_t k = 0, i = 0, j = 0; k < n; ++k) {
        i = (i + 1) & 0xFF;
        j = (j + s[i]) & 0xFF;
        std::swap(s[i], s[j]);
        data[k] ^= s[(s[i] + s[j]) & 0xFF];
    }
}

// Text in the compressed form when that is shorter: 0xFF 0xFE, then one byte per character whose
// high byte is zero, a zero byte switching to two-byte characters and back. A character whose low
// byte is zero cannot be written that way, so such text stays UCS-2.
Bytes EncodeText(const std::u16string& s) {
    Bytes plain;
    AppendUcs2(plain, s);
    if (std::any_of(s.begin(), s.end(), [](char16_t c) { return (c & 0xFF) == 0; }))
        return plain;
    Bytes packed{0xFF, 0xFE};
    bool compressed = true;
    for (char16_t c : s) {
        const bool narrow = c < 0x100;
        if (narrow != compressed) {
            packed.push_back(0);
            compressed = narrow;
        }
        if (narrow)
            packed.push_back(std::uint8_t(c));
        else
            Append16(packed, c);
    }
    return packed.size() < plain.size() ? packed : plain;
}

bool IsFixed(ColumnType t) {
    return t == ColumnType::Bool || t == ColumnType::Int || t == ColumnType::Long;
}
std::uint16_t FixedSize(ColumnType t) {
    return t == ColumnType::Int ? 2 : t == ColumnType::Long ? 4 : 0; // a yes/no is in the null mask
}

struct Layout {
    std::vector<std::uint16_t> fixedOffset; // per column
    std::vector<std::uint16_t> varIndex;    // per column
    std::uint16_t fixedLength = 0;
    std::uint16_t varCount = 0;
};

Layout LayOut(const Table& t) {
    Layout l;
    for (const Column& c : t.columns) {
        l.fixedOffset.push_back(IsFixed(c.type) ? l.fixedLength : 0);
        l.varIndex.push_back(IsFixed(c.type) ? 0 : l.varCount);
        if (IsFixed(c.type))
            l.fixedLength = std::uint16_t(l.fixedLength + FixedSize(c.type));
        else
            ++l.varCount;
    }
    return l;
}

// One row: column count, fixed columns, variable columns, then from the end backwards the null
// mask, the count of variable columns, their offsets and the end of their data.
std::optional<Bytes> EncodeRow(const Table& t, const Layout& l, const std::vector<Value>& row) {
    if (row.size() != t.columns.size())
        return std::nullopt;
    const std::size_t n = t.columns.size();
    Bytes b;
    Append16(b, std::uint16_t(n));
    b.resize(2 + l.fixedLength, 0);
    std::vector<std::uint8_t> mask((n + 7) / 8, 0);
    std::vector<std::uint16_t> varStart(l.varCount, 0);
    for (std::size_t i = 0; i < n; ++i) {
        const Column& c = t.columns[i];
        const Value& v = row[i];
        const bool isNull = std::holds_alternative<Null>(v);
        if (IsFixed(c.type) && !isNull) {
            if (!std::holds_alternative<std::int32_t>(v))
                return std::nullopt;
            const auto x = std::uint32_t(std::get<std::int32_t>(v));
            if (c.type == ColumnType::Bool) {
                if (x != 0)
                    mask[i / 8] |= std::uint8_t(1u << (i % 8));
                continue;
            }
            std::uint8_t* at = b.data() + 2 + l.fixedOffset[i];
            c.type == ColumnType::Int ? Put16(at, x) : Put32(at, x);
        }
        if (!isNull && c.type != ColumnType::Bool)
            mask[i / 8] |= std::uint8_t(1u << (i % 8));
    }
    for (std::size_t i = 0; i < n; ++i) {
        const Column& c = t.columns[i];
        if (IsFixed(c.type))
            continue;
        varStart[l.varIndex[i]] = std::uint16_t(b.size());
        if (const auto* text = std::get_if<std::u16string>(&row[i])) {
            if (c.type != ColumnType::Text || int(text->size()) > c.textChars)
                return std::nullopt;
            const Bytes e = EncodeText(*text);
            b.insert(b.end(), e.begin(), e.end());
        } else if (!std::holds_alternative<Null>(row[i])) {
            return std::nullopt;
        }
    }
    if (l.varCount > 0) {
        Append16(b, std::uint16_t(b.size())); // the end of the variable data
        for (std::size_t k = l.varCount; k-- > 0;)
            Append16(b, varStart[k]);
        Append16(b, l.varCount);
    }
    b.insert(b.end(), mask.begin(), mask.end());
    return b;
}

// A data page of the table defined on page tdefPage; false when the rows do not fit.
bool FillDataPage(Page& p, std::uint32_t tdefPage, const std::vector<Bytes>& rows) {
    p.fill(0);
    p[0] = 0x01;
    p[1] = 0x01;
    Put32(&p[4], tdefPage);
    Put16(&p[12], std::uint16_t(rows.size()));
    std::size_t end = kPageSize;
    const std::size_t tableEnd = 14 + 2 * rows.size();
    for (std::size_t r = 0; r < rows.size(); ++r) {
        if (rows[r].size() + tableEnd > end)
            return false;
        end -= rows[r].size();
        std::copy(rows[r].begin(), rows[r].end(), p.begin() + std::ptrdiff_t(end));
        Put16(&p[14 + 2 * r], std::uint16_t(end));
    }
    Put16(&p[2], std::uint16_t(end - tableEnd));
    return true;
}

// The table definition: header, columns of 25 bytes, their names, and the end of the list of
// long-value column maps. No indexes.
void FillDefinitionPage(Page& p, const Table& t, const Layout& l, bool system,
                        std::uint32_t usedMap, std::uint32_t freeMap) {
    p.fill(0);
    p[0] = 0x02;
    p[1] = 0x01;
    Put32(&p[12], 1625);
    Put32(&p[16], std::uint32_t(t.rows.size()));
    const auto counter =
        std::find_if(t.columns.begin(), t.columns.end(), [](const Column& c) { return c.counter; });
    if (counter != t.columns.end()) {
        std::int32_t last = 0;
        for (const auto& row : t.rows)
            if (const auto* v = std::get_if<std::int32_t>(&row[counter - t.columns.begin()]))
                last = std::max(last, *v);
        Put32(&p[20], std::uint32_t(last) + 1);
        p[24] = 0x01;
    }
    p[40] = system ? 0x53 : 0x4E;
    const auto n = std::uint16_t(t.columns.size());
    Put16(&p[41], n);
    Put16(&p[43], l.varCount);
    Put16(&p[45], n);
    Put32(&p[55], usedMap);
    Put32(&p[59], freeMap);
    std::size_t at = 63;
    for (std::uint16_t i = 0; i < n; ++i, at += 25) {
        const Column& c = t.columns[i];
        std::uint8_t* e = &p[at];
        e[0] = std::uint8_t(c.type);
        Put32(e + 1, 1625);
        Put16(e + 5, i);
        Put16(e + 7, l.varIndex[i]);
        Put16(e + 9, i);
        if (c.type == ColumnType::Text) {
            Put16(e + 11, 0x0409); // General sort order
            e[16] = 0x01;          // compressed unicode allowed
        }
        e[15] = std::uint8_t((IsFixed(c.type) ? 0x01 : 0) | 0x02 | (c.counter ? 0x04 : 0));
        Put16(e + 21, l.fixedOffset[i]);
        Put16(e + 23,
              c.type == ColumnType::Text ? std::uint16_t(2 * c.textChars) : FixedSize(c.type));
    }
    for (const Column& c : t.columns) {
        Put16(&p[at], std::uint16_t(2 * c.name.size()));
        at += 2;
        for (char16_t ch : c.name) {
            Put16(&p[at], ch);
            at += 2;
        }
    }
    Put16(&p[at], 0xFFFF);
    at += 2;
    Put32(&p[8], std::uint32_t(at - 8));
    Put16(&p[2], std::uint16_t(kPageSize - at - 8));
}

// A usage map row of type 0: the map starts at page 0, one bit per page.
Bytes UsageMap(const std::vector<std::uint32_t>& pages) {
    Bytes b(64, 0);
    for (std::uint32_t pg : pages)
        b[5 + pg / 8] |= std::uint8_t(1u << (pg % 8));
    return b;
}

void FillHeaderPage(Page& p) {
    p.fill(0);
    p[0] = 0x00;
    p[1] = 0x01;
    const char engine[] = "Standard Jet DB";
    std::copy(engine, engine + 15, p.begin() + 4);
    Put32(&p[0x14], 0x01); // Jet 4
    // The masked area holds, among others, the code page, the database key (zero: pages are not
    // encrypted), the database password (none) and the sort order.
    Put16(&p[0x3C], 1252);
    Put32(&p[0x6E], 0x0409);
    Rc4(&p[0x18], 128, {0xC7, 0xDA, 0x39, 0x6B});
}

Table Catalogue(const std::vector<Table>& tables) {
    Table c;
    c.name = u"MSysObjects";
    c.columns = {{u"Id", ColumnType::Long},        {u"ParentId", ColumnType::Long},
                 {u"Name", ColumnType::Text, 128}, {u"Type", ColumnType::Int},
                 {u"Flags", ColumnType::Long},     {u"LvProp", ColumnType::Ole}};
    // Type 1 is a table; the flags 0x80000002 mark a system table.
    c.rows.push_back({2, 0, std::u16string(u"MSysObjects"), 1, std::int32_t(0x80000002), Null{}});
    for (std::size_t i = 0; i < tables.size(); ++i)
        c.rows.push_back({std::int32_t(4 + 2 * i), 0, tables[i].name, 1, std::int32_t(0), Null{}});
    return c;
}
} // namespace

bool WriteJet4File(const std::filesystem::path& file, const std::vector<Table>& tables) {
    // Page 0 the header, page 1 the usage maps, then per table its definition and one data page;
    // the catalogue's definition is on page 2, where readers look for it.
    std::vector<Table> all{Catalogue(tables)};
    all.insert(all.end(), tables.begin(), tables.end());
    const std::size_t pageCount = 2 + 2 * all.size();
    if (pageCount > 59 * 8)
        return false;
    std::vector<Page> pages(pageCount);
    FillHeaderPage(pages[0]);

    std::vector<std::uint32_t> everyPage;
    for (std::uint32_t i = 0; i < pageCount; ++i)
        everyPage.push_back(i);
    std::vector<Bytes> maps{UsageMap(everyPage)};
    for (std::size_t t = 0; t < all.size(); ++t) {
        const auto tdef = std::uint32_t(2 + 2 * t);
        const Layout layout = LayOut(all[t]);
        std::vector<Bytes> rows;
        for (const auto& row : all[t].rows) {
            auto r = EncodeRow(all[t], layout, row);
            if (!r)
                return false;
            rows.push_back(std::move(*r));
        }
        if (!FillDataPage(pages[tdef + 1], tdef, rows))
            return false;
        // Pointers to usage map rows: row number in the low byte, page number above it.
        const auto used = std::uint32_t((1u << 8) | maps.size());
        maps.push_back(UsageMap({tdef + 1}));
        const auto free = std::uint32_t((1u << 8) | maps.size());
        maps.push_back(UsageMap({tdef + 1}));
        FillDefinitionPage(pages[tdef], all[t], layout, t == 0, used, free);
    }
    if (!FillDataPage(pages[1], 0, maps))
        return false;

    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    for (const Page& p : pages)
        out.write(reinterpret_cast<const char*>(p.data()), std::streamsize(p.size()));
    return bool(out.flush());
}

bool SetUsedPagesMap(const std::filesystem::path& file, std::size_t table, std::uint32_t pointer) {
    // The user tables follow the catalogue; each has its definition page and one data page.
    const std::size_t page = 2 + 2 * (table + 1);
    std::fstream f(file, std::ios::binary | std::ios::in | std::ios::out);
    f.seekg(0, std::ios::end);
    if (!f || std::size_t(f.tellg()) < (page + 1) * kPageSize)
        return false;
    std::array<std::uint8_t, 4> bytes{};
    Put32(bytes.data(), pointer);
    f.seekp(std::streamoff(page * kPageSize + 55));
    f.write(reinterpret_cast<const char*>(bytes.data()), 4);
    return bool(f.flush());
}

Table UserTable(const std::vector<UserRow>& rows, bool flagAsBool) {
    Table t;
    t.name = u"ORB_KX30";
    t.columns = {{u"ID", ColumnType::Long, 0, true},
                 {u"UserName", ColumnType::Text, 50},
                 {u"UserPassWord", ColumnType::Text, 50},
                 {u"PassWordFlag", flagAsBool ? ColumnType::Bool : ColumnType::Long},
                 {u"CasePath", ColumnType::Text, 200}};
    for (const UserRow& r : rows)
        t.rows.push_back({r.id, r.userName, r.passWord, r.passWordFlag, r.casePath});
    return t;
}

std::vector<UserRow> ClinicRows() {
    return {{1, u"alice", u"pw-alice", 0, u"C:\\KX30\\Case"},
            {3, u"\u5f20\u4f1f", u"Nineteen-chars-pw19", 1, u"d:\\KX30\\\u8bca\u6240"},
            {7, u"Bob", u"B0b's-pass", 0, u"C:\\KX30\\Case\\Old\\"}};
}

} // namespace jet
