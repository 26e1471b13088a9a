/*
 * Gives the user database tests a running Qt application, a raw SQL connection that bypasses the
 * code under test, and helpers for file bytes, a fixed hash and shown messages. The application is
 * registered before main and lives through all tests, since the SQL driver cannot load without it.
 * Each raw connection is registered with Qt under its own name and looked up by that name for each
 * statement.
 */
#include "UserDbTestSupport.h"

#include <QCoreApplication>
#include <QSqlQuery>
#include <QVariant>
#include <atomic>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <memory>

namespace {
// The SQL driver is a plugin, and plugins are loaded through the application object.
class QtEnvironment : public testing::Environment {
public:
    void SetUp() override {
        // QCoreApplication keeps references to argc and argv, so they must outlive this function.
        static int argc = 1;
        static char arg0[] = "test_user_database";
        static char* argv[] = {arg0, nullptr};
        app_ = std::make_unique<QCoreApplication>(argc, argv);
    }
    void TearDown() override { app_.reset(); }

private:
    std::unique_ptr<QCoreApplication> app_;
};
// Registered during static initialisation, before the tests start. GoogleTest takes ownership and
// deletes the object.
[[maybe_unused]] testing::Environment* const kQtEnvironment =
    testing::AddGlobalTestEnvironment(new QtEnvironment);
} // namespace

RawDb::RawDb(const std::filesystem::path& file) {
    static std::atomic<int> counter{0};
    // Qt replaces a connection when its name is used again, so two RawDb objects need different
    // names.
    name_ = QString("raw-%1").arg(++counter);
    QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", name_);
    db.setDatabaseName(QString::fromStdString(file.string()));
    db.setConnectOptions("QSQLITE_BUSY_TIMEOUT=50");
    EXPECT_TRUE(db.open());
}

RawDb::~RawDb() {
    // False stops Qt from reopening the connection. The temporary handle is gone before
    // removeDatabase, which warns about connections still in use.
    QSqlDatabase::database(name_, false).close();
    QSqlDatabase::removeDatabase(name_);
}

bool RawDb::exec(const std::string& sql) {
    QSqlQuery q(QSqlDatabase::database(name_, false));
    return q.exec(QString::fromStdString(sql));
}

std::vector<std::string> RawDb::column(const std::string& sql) {
    std::vector<std::string> out;
    QSqlQuery q(QSqlDatabase::database(name_, false));
    EXPECT_TRUE(q.exec(QString::fromStdString(sql))) << sql;
    while (q.next())
        out.push_back(q.value(0).toString().toStdString());
    return out;
}

std::vector<std::string> RawDb::tables() {
    return column("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE "
                  "'sqlite_%' ORDER BY name");
}

std::string ReadBytes(const std::filesystem::path& file) {
    std::ifstream f(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

const std::string& SomeHash() {
    static const std::string hash = "$argon2id$v=19$m=65536,t=2,p=1$c29tZXNhbHRzb21lc2FsdA$"
                                    "0BhgsDbMcjtsqkmIQcJVHtZCNBQx5n8dyzWd1V0Y0PI";
    return hash;
}

std::vector<std::string> UserDbTest::messages() const {
    std::vector<std::string> out;
    for (const auto& s : prompter.shown()) {
        EXPECT_EQ(s.kind, ScriptedPrompter::Kind::Inform);
        EXPECT_EQ(s.caption, ErrorCaption());
        // Id 0 marks literal text; tests that expect numbered texts use shownIds() instead.
        EXPECT_EQ(s.text.id, 0);
        out.push_back(s.text.literal);
    }
    return out;
}
