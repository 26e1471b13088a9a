// Where the user database lives, from the settings: the SQLite file of the program folder (the
// default, one workstation) or a PostgreSQL server that several workstations share.
#pragma once

#include <filesystem>
#include <string>

struct SystemSettings;

struct UserDatabaseLocation {
    enum class Driver { Sqlite, Psql, Unknown };
    Driver driver = Driver::Sqlite;
    std::filesystem::path file; // Sqlite
    // Psql. No password: libpq reads ~/.pgpass (or PGPASSFILE) and PGPASSWORD itself.
    std::string host;
    int port = 0; // 0: libpq's default
    std::string name;
    std::string user;
    int timeoutSeconds = 5;    // DBTIMEOUT: per statement, per lock wait and for the connect
    std::string driverSetting; // DBDRIVER as written, for the message when it is Unknown
};

// DBDRIVER "SQLITE" or empty is the file `file`; "PSQL" the server of DBHOST, DBPORT, DBNAME and
// DBUSER; letter case ignored. Anything else is Unknown: the database is not opened, rather than
// one workstation keeping users apart from the others.
UserDatabaseLocation UserDatabaseLocationFor(const SystemSettings& settings,
                                             const std::filesystem::path& file);
