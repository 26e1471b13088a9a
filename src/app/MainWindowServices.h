// What the main window's commands open beyond the window itself: the other windows and flows,
// the file an export writes and the password of a user switch. The application passes
// MainWindowDialogs, the real windows; a test passes its own (usually MainWindowDialogs with a
// few of them replaced), so no command has a second path of its own.
#pragma once

#include "cases/TestMark.h"

#include <QString>
#include <optional>

class MainWindow;
struct SaveFileRequest;
struct UserAccount;

class MainWindowServices {
public:
    virtual ~MainWindowServices() = default;

    // Print: the report's flow (report settings, preview); the case list is not empty.
    virtual void Print(MainWindow& window) = 0;
    // Setting: the settings dialog; OK and Default redraw the window with all its texts.
    virtual void Settings(MainWindow& window) = 0;
    // Trend Curve: the trend dialog of the case list.
    virtual void TrendCurve(MainWindow& window) = 0;
    // User: user management, in New mode when nobody is current.
    virtual void ManageUsers(MainWindow& window, bool noCurrentUser) = 0;
    // Other: the other-information dialog of the shown case.
    virtual void OtherInformation(MainWindow& window) = 0;
    // Mark tests: the mark the operator chose for `tests` tests, starting from `initial`; none:
    // cancelled.
    virtual std::optional<TestMark> MarkTests(MainWindow& window, const TestMark& initial,
                                              int tests) = 0;
    // The file an export of the case list writes; empty: cancelled.
    virtual QString ChooseExportFile(MainWindow& window, const SaveFileRequest& request) = 0;
    // The password of a user whose password is not remembered; false refuses the switch and the
    // previous user stays.
    virtual bool ConfirmPassword(MainWindow& window, const UserAccount& user) = 0;
    // The window's texts have been applied again (also once as it is made).
    virtual void TextsApplied(MainWindow& window) = 0;
};
