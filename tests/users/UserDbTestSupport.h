// Helpers for the user database tests: a Qt application for the SQL driver plugin, a second,
// independent connection to look into or lock a database file, and a few shortcuts.
#pragma once

#include "ScriptedPrompter.h"
#include "TempFolder.h"
#include "users/UserDatabase.h"

#include <QSqlDatabase>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

// A connection of the test's own, apart from the one under test.
class RawDb {
public:
    explicit RawDb(const std::filesystem::path& file);
    ~RawDb();
    RawDb(const RawDb&) = delete;
    RawDb& operator=(const RawDb&) = delete;

    bool exec(const std::string& sql);
    std::vector<std::string> tables();
    // First column of every row of the query, as text.
    std::vector<std::string> column(const std::string& sql);

private:
    QString name_;
};

std::string ReadBytes(const std::filesystem::path& file);

// A fixed, valid hash string for tests that do not look at passwords (hashing is slow on
// purpose).
const std::string& SomeHash();

class UserDbTest : public testing::Test {
protected:
    std::filesystem::path dbFile() const { return tmp / UserDatabase::kFileName; }
    // Messages shown so far, as literal texts; the captions must all be MESSAGE/139.
    std::vector<std::string> messages() const;

    TempFolder tmp;
    ScriptedPrompter prompter;
};
