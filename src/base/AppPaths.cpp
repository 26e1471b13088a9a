/*
 * Derives each path by joining a fixed name to the given folder, without touching the disk; a
 * relative folder gives relative paths.
 */
#include "base/AppPaths.h"

AppPaths AppPaths::FromProgramFolder(const std::filesystem::path& folder) {
    AppPaths p;
    p.programFolder = folder;
    p.languageFolder = folder / "Language";
    p.settingsFile = folder / "System.ini";
    p.defaultCaseFolder = folder / "Case";
    p.userDatabase = folder / "ORB_KX30.db";
    p.splashPicture = folder / "KX30.jpg";
    return p;
}
