/*
 * Turns the settings into a description of the database's place, opening and checking nothing: the
 * driver name decides which fields are filled.
 */
#include "users/UserDatabaseLocation.h"

#include "base/SystemSettings.h"

#include <algorithm>
#include <cctype>

UserDatabaseLocation UserDatabaseLocationFor(const SystemSettings& settings,
                                             const std::filesystem::path& file) {
    std::string driver = settings.dbDriver;
    // The parameter is unsigned because std::toupper is undefined for negative values, which a
    // plain char may hold. "psql" becomes "PSQL" here, while driverSetting keeps the original
    // spelling.
    std::transform(driver.begin(), driver.end(), driver.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    UserDatabaseLocation where;
    where.file = file;
    where.driverSetting = settings.dbDriver;
    // Only PSQL copies the server fields; otherwise they keep their defaults, such as port 0.
    if (driver.empty() || driver == "SQLITE") {
        where.driver = UserDatabaseLocation::Driver::Sqlite;
    } else if (driver == "PSQL") {
        where.driver = UserDatabaseLocation::Driver::Psql;
        where.host = settings.dbHost;
        where.port = settings.dbPort;
        where.name = settings.dbName;
        where.user = settings.dbUser;
        where.timeoutSeconds = settings.dbTimeout;
    } else {
        where.driver = UserDatabaseLocation::Driver::Unknown;
    }
    return where;
}
