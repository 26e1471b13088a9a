// What every window of the report's flow reads: the application's run state, settings and texts,
// handed in by reference. It outlives the preview.
#pragma once

#include <QString>
#include <filesystem>
#include <functional>

class DiagnosisArchive;
class TestMarkArchive;
class LanguageTable;
class Prompter;
class Session;
struct SystemSettings;
struct TrendView;

struct ReportContext {
    Session& session; // the case list, the report selection and the diagnosis note
    SystemSettings& settings;
    const std::filesystem::path& settingsFile; // System.ini (the trend dialog stores colours)
    const LanguageTable& language;
    Prompter& prompter;
    TrendView& trendView; // the trend the report draws, written by the trend dialog
    // The file the preview's PDF button writes; empty: cancelled. Without it, the platform's save
    // dialog.
    std::function<QString()> choosePdfFile = {};
    // Where a report's diagnosis is kept when it is printed or exported, and found again for a
    // report of the same cases; none: nothing is kept.
    DiagnosisArchive* diagnoses = nullptr;
    // The technologist's marks of tests, which the grades respect; none: every test unmarked.
    TestMarkArchive* marks = nullptr;
};
