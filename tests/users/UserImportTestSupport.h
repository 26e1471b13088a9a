// What the import tests share: running kx30ctl, case files as the download writes them, and
// .mdb fixtures from the generator.
#pragma once

#include "JetFileWriter.h"
#include "TempFolder.h"
#include "cases/CaseRecord.h"

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <vector>

// Runs shell commands and lays out the files an import reads. Capture returns what a command
// printed and how it ended, with -1 left in the status when the pipe could not be opened; Quoted
// makes a path one shell word for that command line. The writers put a database fixture and case
// files on disk.
struct Output {
    int status = -1;
    std::string out;
};

// Standard error is not captured unless the command redirects it. On POSIX the status is a wait
// status, so exit code 1 arrives as 256.
inline Output Capture(const std::string& command) {
    Output r;
    FILE* p = popen(command.c_str(), "r");
    if (!p)
        return r;
    std::array<char, 4096> buf{};
    for (std::size_t n; (n = std::fread(buf.data(), 1, buf.size(), p)) > 0;)
        r.out.append(buf.data(), n);
    r.status = pclose(p);
    return r;
}

inline std::string Quoted(const std::filesystem::path& p) {
    return "'" + p.string() + "'";
}

inline std::filesystem::path WriteClinicFile(const TempFolder& tmp,
                                             const std::vector<jet::UserRow>& rows,
                                             bool flagAsBool = false,
                                             const std::string& name = "ORB_KX30.mdb") {
    const std::filesystem::path file = tmp / name;
    // EXPECT rather than ASSERT, which cannot be used in a function that returns a value.
    EXPECT_TRUE(jet::WriteJet4File(file, {jet::UserTable(rows, flagAsBool)}));
    return file;
}

// A case file as the download writes it: header and results; no curve.
inline void WriteCase(const std::filesystem::path& folder, int number, int age) {
    std::filesystem::create_directories(folder);
    CaseHeader h = DefaultCaseHeader();
    h.number = number;
    h.age = age;
    // Number 7 gives 7.dt both in the header and as the name on disk.
    SetFieldText(h.fileName, std::to_string(number) + ".dt");
    const auto header = EncodeCaseHeader(h);
    const auto results = EncodeCaseResults(CaseResults{});
    std::ofstream out(folder / (std::to_string(number) + ".dt"), std::ios::binary);
    out.write(reinterpret_cast<const char*>(header.data()), std::streamsize(header.size()));
    out.write(reinterpret_cast<const char*>(results.data()), std::streamsize(results.size()));
}
