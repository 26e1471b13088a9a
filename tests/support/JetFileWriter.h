// A small writer of Jet 4.0 database files for test fixtures, written from the public notes on
// the format (4 KiB pages; page 0 the database definition with its RC4-masked area; page 2 the
// table definition of the MSysObjects catalogue; data pages with rows stored from the page end,
// a variable-column offset table and a null mask; text in UCS-2 or its compressed form). It
// writes what a reader needs and nothing more: no indexes, one data page per table, no database
// password and no page encryption.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <variant>
#include <vector>

namespace jet {

enum class ColumnType : std::uint8_t {
    Bool = 0x01,
    Int = 0x03,
    Long = 0x04,
    Text = 0x0A,
    Ole = 0x0B
};

struct Column {
    std::u16string name;
    ColumnType type = ColumnType::Long;
    int textChars = 0;    // Text: the declared length in characters
    bool counter = false; // Long: the automatic number
};

struct Null {};
// A value of a row: null, a number (Bool, Int, Long), or text (Text).
using Value = std::variant<Null, std::int32_t, std::u16string>;

struct Table {
    std::u16string name;
    std::vector<Column> columns;
    std::vector<std::vector<Value>> rows; // one value per column
};

// Writes a file holding the catalogue and these user tables. False when a table's rows do not fit
// one page or a value does not suit its column.
bool WriteJet4File(const std::filesystem::path& file, const std::vector<Table>& tables);

// Damages a written file as a broken disk or a hostile colleague may: the 4-byte pointer to the
// usage map of the pages that user table `table` (0 for the first of WriteJet4File's `tables`)
// uses is set to `pointer` (row number in the low byte, page number above it). False when the
// file is not one of WriteJet4File's with that table.
bool SetUsedPagesMap(const std::filesystem::path& file, std::size_t table, std::uint32_t pointer);

// A user row of the table ORB_KX30 of the classic user database.
struct UserRow {
    std::int32_t id;
    std::u16string userName;
    std::u16string passWord;
    std::int32_t passWordFlag;
    std::u16string casePath;
};
// The table ORB_KX30 as the classic program creates it (ID COUNTER, UserName varchar(50),
// UserPassWord varchar(50), PassWordFlag INTEGER, CasePath varchar(200)); flagAsBool makes
// PassWordFlag a yes/no column instead, as a file edited by hand may have it.
Table UserTable(const std::vector<UserRow>& rows, bool flagAsBool = false);

// The users of a clinic that worked with the classic program: IDs 1, 3 and 7 (the others were
// deleted), a Chinese name, a password of 19 characters, both remember flags and Windows base
// folders, one of them below another and one with the drive letter in lower case.
std::vector<UserRow> ClinicRows();

} // namespace jet
