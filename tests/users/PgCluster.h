// A private PostgreSQL cluster for the tests of the user database on a server: made with initdb
// in a temporary folder, served on a free port of 127.0.0.1 with password authentication, and
// removed again. As root the server runs as "nobody" (PostgreSQL refuses to run as root).
#pragma once

#include "users/UserDatabaseLocation.h"

#include <filesystem>
#include <string>
#include <vector>

class PgCluster {
public:
    static constexpr const char* kRole = "kx30";
    static constexpr const char* kPassword = "clinic-pw-1";

    PgCluster(); // starts it; see skipReason()
    ~PgCluster();
    PgCluster(const PgCluster&) = delete;
    PgCluster& operator=(const PgCluster&) = delete;

    // Why there is no running cluster (binaries missing, initdb or the start failed); empty when
    // it runs.
    const std::string& skipReason() const { return skipReason_; }
    int port() const { return port_; }
    // DBDRIVER=PSQL at this cluster's address, database "postgres", role kx30.
    UserDatabaseLocation location() const;
    // The System.ini lines that name it.
    std::string settingsText() const;

    bool Stop();  // immediate shutdown: clients lose their connections at once
    bool Start(); // on the same port

private:
    int Run(std::vector<std::string> args, bool asServerUser);

    std::filesystem::path root_;
    std::filesystem::path bin_;
    bool asNobody_ = false;
    int port_ = 0;
    std::string skipReason_;
};
