// The process-wide paths, built once from the current folder at start-up.
#pragma once

#include <filesystem>

struct AppPaths {
    std::filesystem::path programFolder;     // the current folder at start-up
    std::filesystem::path languageFolder;    // programFolder / "Language"
    std::filesystem::path settingsFile;      // programFolder / "System.ini"
    std::filesystem::path defaultCaseFolder; // programFolder / "Case"
    std::filesystem::path userDatabase;      // programFolder / "ORB_KX30.db"
    std::filesystem::path splashPicture;     // programFolder / "KX30.jpg"

    static AppPaths FromProgramFolder(const std::filesystem::path& folder);
};
