// The main window's services as the application has them: each command opens its real window,
// modal over the main window, on the objects of the window's context.
#pragma once

#include "app/MainWindowServices.h"

class ToolkitLanguage;

class MainWindowDialogs : public MainWindowServices {
public:
    // `toolkit`, when given, makes the toolkit's own texts follow the language whenever the
    // window's texts are applied.
    explicit MainWindowDialogs(ToolkitLanguage* toolkit = nullptr) : toolkit_(toolkit) {}

    void Print(MainWindow& window) override;
    void Settings(MainWindow& window) override;
    void TrendCurve(MainWindow& window) override;
    void ManageUsers(MainWindow& window, bool noCurrentUser) override;
    void OtherInformation(MainWindow& window) override;
    std::optional<TestMark> MarkTests(MainWindow& window, const TestMark& initial,
                                      int tests) override;
    QString ChooseExportFile(MainWindow& window, const SaveFileRequest& request) override;
    bool ConfirmPassword(MainWindow& window, const UserAccount& user) override;
    void TextsApplied(MainWindow& window) override;

private:
    ToolkitLanguage* toolkit_;
};
