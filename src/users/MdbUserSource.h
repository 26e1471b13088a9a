// Reads the users of a classic user database file (ORB_KX30.mdb, an Access file of the Jet 4.0
// engine, table ORB_KX30). libmdb, which reads the file, does not survive every damaged file, so
// it runs in a process of its own, kx30-mdb-reader beside the running program, with limits on
// its memory and time; its rows come back over a pipe (users/MdbRowFrames.h) and are checked
// before they are used. The file is opened read-only and never changed; its database password
// is not needed, since it guards only the engine's own open, not the pages. The rows are all
// that the import sees of the file, so another reader (ODBC with the Access driver, where that
// is at hand) could take this one's place.
#pragma once

#include "users/MdbUserRow.h"

#include <filesystem>
#include <string>
#include <vector>


struct MdbUserRead {
    std::vector<MdbUserRow> rows;
    std::string error;    // an English sentence starting with the file's name; empty when read
    bool damaged = false; // the reader crashed, met a limit or answered nonsense
};

inline constexpr const char* kMdbUserTable = "ORB_KX30";
inline constexpr const char* kMdbReaderProgram = "kx30-mdb-reader";

MdbUserRead ReadMdbUsers(const std::filesystem::path& file);

// Where the reader is looked for: beside the running program (in the build tree a copy stands
// beside each program and test that imports).
std::filesystem::path MdbReaderPath();

// Overwrites the clear passwords in memory.
void WipePasswords(std::vector<MdbUserRow>& rows);
