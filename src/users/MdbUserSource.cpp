#include "users/MdbUserSource.h"

#include <array>
#include <charconv>
#include <climits>
#include <cstring>
#include <mdbtools.h>
#include <memory>
#include <sodium.h>
#include <strings.h>
#include <system_error>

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

MdbUserRead Failure(std::string text) {
    MdbUserRead r;
    r.error = std::move(text);
    return r;
}
} // namespace

MdbUserRead ReadMdbUsers(const std::filesystem::path& file) {
    const std::string name = file.string();
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec))
        return Failure(name + ": no such file");
    // MDB_NOFLAGS: opened for reading only.
    std::unique_ptr<MdbHandle, CloseMdb> mdb(mdb_open(name.c_str(), MDB_NOFLAGS));
    if (!mdb)
        return Failure(name + ": not an Access database of the Jet 4.0 engine, or not readable");
    // A Jet 3 file keeps text in a code page the file does not name; the classic program writes
    // Jet 4.0 only.
    if (mdb->f->jet_version == MDB_VER_JET3)
        return Failure(name + ": an Access 97 (Jet 3) file; only Jet 4.0 files can be read");
    if (!mdb_read_catalog(mdb.get(), MDB_TABLE))
        return Failure(name + ": the list of tables cannot be read");
    std::unique_ptr<MdbTableDef, FreeTable> table(
        mdb_read_table_by_name(mdb.get(), const_cast<gchar*>(kMdbUserTable), MDB_TABLE));
    if (!table)
        return Failure(name + ": holds no table " + kMdbUserTable);
    if (!mdb_read_columns(table.get()))
        return Failure(name + ": the columns of " + kMdbUserTable + " cannot be read");

    std::array<int, kColumns.size()> colNum{};
    std::array<int, kColumns.size()> colType{};
    for (unsigned i = 0; i < table->num_cols; ++i) {
        const auto* col = static_cast<const MdbColumn*>(g_ptr_array_index(table->columns, i));
        for (std::size_t k = 0; k < kColumns.size(); ++k)
            if (colNum[k] == 0 && strcasecmp(col->name, kColumns[k]) == 0) {
                colNum[k] = int(i) + 1;
                colType[k] = col->col_type;
            }
    }
    for (std::size_t k = 0; k < kColumns.size(); ++k)
        if (colNum[k] == 0)
            return Failure(name + ": the table " + kMdbUserTable + " has no column " + kColumns[k]);
    if (!IsNumber(colType[kId]) || colType[kId] == MDB_BOOL)
        return Failure(name + ": the column ID of " + kMdbUserTable + " is not a number");
    if (!IsNumber(colType[kFlag]))
        return Failure(name + ": the column PassWordFlag of " + kMdbUserTable + " is not a number");

    std::vector<std::vector<char>> buffers(kColumns.size(), std::vector<char>(MDB_BIND_SIZE, 0));
    for (std::size_t k = 0; k < kColumns.size(); ++k)
        mdb_bind_column(table.get(), colNum[k], buffers[k].data(), nullptr);

    MdbUserRead result;
    // Every value arrives as UTF-8 text; an empty value (null) as an empty one.
    const auto value = [&](Col c) {
        return std::string(buffers[c].data(), strnlen(buffers[c].data(), buffers[c].size() - 1));
    };
    mdb_rewind_table(table.get());
    for (int row = 1; mdb_fetch_row(table.get()); ++row) {
        MdbUserRow u;
        u.row = row;
        if (const auto id = ParseInteger(value(kId)); id && *id >= INT_MIN && *id <= INT_MAX)
            u.id = int(*id);
        u.userName = value(kName);
        u.passWord = value(kPassWord);
        const auto flag = ParseInteger(value(kFlag));
        u.passWordFlag = flag && *flag != 0 ? 1 : 0;
        u.casePath = value(kCasePath);
        result.rows.push_back(std::move(u));
    }
    // The bound buffers held the clear passwords.
    for (auto& b : buffers)
        sodium_memzero(b.data(), b.size());
    return result;
}

void WipePasswords(std::vector<MdbUserRow>& rows) {
    for (MdbUserRow& r : rows) {
        sodium_memzero(r.passWord.data(), r.passWord.size());
        r.passWord.clear();
    }
}
