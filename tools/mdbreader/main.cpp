// kx30-mdb-reader FILE: reads the table ORB_KX30 of a classic user database file with libmdb
// and writes its rows to standard output as frames (src/users/MdbRowFrames.h). The import runs
// it as a process of its own, with limits, because libmdb follows the pointers of a damaged file
// wherever they lead: a crash here is a damaged file, not a crash of the program. Exit status 0
// after the rows and the end frame, 1 after a refusal frame, 2 when called wrongly.
#include "users/MdbRowFrames.h"
#include "users/MdbUserSource.h"

#include <array>
#include <charconv>
#include <climits>
#include <cstdio>
#include <cstring>
#include <mdbtools.h>
#include <memory>
#include <sodium.h>
#include <strings.h>

namespace {
struct CloseMdb {
    void operator()(MdbHandle* h) const { mdb_close(h); }
};
struct FreeTable {
    void operator()(MdbTableDef* t) const { mdb_free_tabledef(t); }
};

constexpr std::array<const char*, 5> kColumns = {"ID", "UserName", "UserPassWord", "PassWordFlag",
                                                 "CasePath"};
enum Col { kId, kName, kPassWord, kFlag, kCasePath };

bool IsNumber(int type) {
    return type == MDB_BOOL || type == MDB_BYTE || type == MDB_INT || type == MDB_LONGINT;
}

std::optional<long long> ParseInteger(const std::string& s) {
    long long v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || end != s.data() + s.size())
        return std::nullopt;
    return v;
}

bool Send(const std::string& frame) {
    return std::fwrite(frame.data(), 1, frame.size(), stdout) == frame.size();
}

// Whether the text value just fetched holds the character U+0000. libmdb hands text over as a C
// string, cut at that character, so a name or password would arrive shortened without a word;
// the raw value says. Jet 4.0 keeps text as UCS-2, or compressed behind 0xFF 0xFE, where a zero
// byte only switches the form and so cannot stand for U+0000.
bool HoldsNulCharacter(const MdbHandle& mdb, const MdbColumn& col) {
    if (col.col_type != MDB_TEXT || col.cur_value_len <= 0 || col.cur_value_start < 0 ||
        col.cur_value_start + col.cur_value_len > int(sizeof mdb.pg_buf))
        return false;
    const unsigned char* v = mdb.pg_buf + col.cur_value_start;
    const int n = col.cur_value_len;
    if (n >= 2 && v[0] == 0xFF && v[1] == 0xFE)
        return false;
    for (int i = 0; i + 1 < n; i += 2)
        if (v[i] == 0 && v[i + 1] == 0)
            return true;
    return false;
}

int Refuse(const std::string& sentence) {
    Send(EncodeMdbErrorFrame(sentence));
    return std::fflush(stdout) == 0 ? 1 : 2;
}

int Read(const char* name) {
    // MDB_NOFLAGS: opened for reading only.
    std::unique_ptr<MdbHandle, CloseMdb> mdb(mdb_open(name, MDB_NOFLAGS));
    if (!mdb)
        return Refuse("not an Access database of the Jet 4.0 engine, or not readable");
    // A Jet 3 file keeps text in a code page the file does not name; the classic program writes
    // Jet 4.0 only.
    if (mdb->f->jet_version == MDB_VER_JET3)
        return Refuse("an Access 97 (Jet 3) file; only Jet 4.0 files can be read");
    if (!mdb_read_catalog(mdb.get(), MDB_TABLE))
        return Refuse("the list of tables cannot be read");
    std::unique_ptr<MdbTableDef, FreeTable> table(
        mdb_read_table_by_name(mdb.get(), const_cast<gchar*>(kMdbUserTable), MDB_TABLE));
    if (!table)
        return Refuse(std::string("holds no table ") + kMdbUserTable);
    if (!mdb_read_columns(table.get()))
        return Refuse(std::string("the columns of ") + kMdbUserTable + " cannot be read");

    std::array<int, kColumns.size()> colNum{};
    std::array<int, kColumns.size()> colType{};
    std::array<const MdbColumn*, kColumns.size()> columns{};
    for (unsigned i = 0; i < table->num_cols; ++i) {
        const auto* col = static_cast<const MdbColumn*>(g_ptr_array_index(table->columns, i));
        for (std::size_t k = 0; k < kColumns.size(); ++k)
            if (colNum[k] == 0 && strcasecmp(col->name, kColumns[k]) == 0) {
                colNum[k] = int(i) + 1;
                colType[k] = col->col_type;
                columns[k] = col;
            }
    }
    for (std::size_t k = 0; k < kColumns.size(); ++k)
        if (colNum[k] == 0)
            return Refuse(std::string("the table ") + kMdbUserTable + " has no column " +
                          kColumns[k]);
    if (!IsNumber(colType[kId]) || colType[kId] == MDB_BOOL)
        return Refuse(std::string("the column ID of ") + kMdbUserTable + " is not a number");
    if (!IsNumber(colType[kFlag]))
        return Refuse(std::string("the column PassWordFlag of ") + kMdbUserTable +
                      " is not a number");

    std::vector<std::vector<char>> buffers(kColumns.size(), std::vector<char>(MDB_BIND_SIZE, 0));
    for (std::size_t k = 0; k < kColumns.size(); ++k)
        mdb_bind_column(table.get(), colNum[k], buffers[k].data(), nullptr);

    // Every value arrives as UTF-8 text; an empty value (null) as an empty one. A value that
    // holds U+0000 keeps a NUL byte after what libmdb gave, so that the import sees it and skips
    // the row with a notice instead of taking the shortened text.
    const auto value = [&](Col c) {
        std::string v(buffers[c].data(), strnlen(buffers[c].data(), buffers[c].size() - 1));
        if (HoldsNulCharacter(*mdb, *columns[c]))
            v.push_back('\0');
        return v;
    };
    bool sent = true;
    std::size_t count = 0;
    mdb_rewind_table(table.get());
    while (sent && mdb_fetch_row(table.get())) {
        MdbUserRow u;
        if (const auto id = ParseInteger(value(kId)); id && *id >= INT_MIN && *id <= INT_MAX)
            u.id = int(*id);
        u.userName = value(kName);
        u.passWord = value(kPassWord);
        const auto flag = ParseInteger(value(kFlag));
        u.passWordFlag = flag && *flag != 0 ? 1 : 0;
        u.casePath = value(kCasePath);
        std::string frame = EncodeMdbRowFrame(u);
        sent = Send(frame);
        sodium_memzero(frame.data(), frame.size());
        sodium_memzero(u.passWord.data(), u.passWord.size());
        ++count;
    }
    // The bound buffers held the clear passwords.
    for (auto& b : buffers)
        sodium_memzero(b.data(), b.size());
    // A write that failed leaves the stream without its end frame, which the import refuses.
    return sent && Send(EncodeMdbEndFrame(count)) && std::fflush(stdout) == 0 ? 0 : 2;
}
} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FILE.mdb\n", kMdbReaderProgram);
        return 2;
    }
    return Read(argv[1]);
}
