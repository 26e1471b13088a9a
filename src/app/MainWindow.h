// The main window: the case list of the current case folder, the patient and Data panels, the
// evaluation bar, the two curve charts and the command buttons. It owns no process state: it
// shows the run's Session, changes it through the Session's operations and redraws when the
// Session says something changed.
#pragma once

#include "app/MainWindowLayout.h"
#include "base/UiText.h"
#include "cases/CaseStore.h"
#include "eval/DisplayValues.h"

#include <QWidget>
#include <array>
#include <filesystem>
#include <string>
#include <vector>

class QAction;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class CaseListView;
class QTimer;
struct ReportContext;
class CurveChartView;
class DeviceConnection;
class EvaluationBarView;
class LanguageTable;
class MainWindowServices;
class PictureButton;
class Prompter;
class Session;
class UserDatabase;
struct AppPaths;
struct FileFailure;
struct PatientEntries;
struct SystemSettings;
struct UserAccount;

// Control ids of the window, kept as the controls' object names.
namespace MainWindowId {
inline constexpr int CaseList = 1064, PatientPanel = 1039, IdLabel = 1003, IdValue = 1009,
                     UserLabel = 1010, UserList = 1101, GenderLabel = 1004, GenderList = 1037,
                     AgeLabel = 1005, AgeEdit = 1011, HeightLabel = 1006, HeightEdit = 1012,
                     HeightUnit = 1046, WeightLabel = 1007, WeightEdit = 1013, WeightUnit = 1049,
                     StandardLabel = 1008, StandardList = 1150, NationLabel = 1014,
                     NationList = 1151, Other = 1117, DataPanel = 1041, Bar = 1040,
                     DenoteList = 1043, VolumeTimeChart = 1024, FlowVolumeChart = 1025, Quit = 1022,
                     Print = 1001, Transfer = 1000, Delete = 1027, Save = 1026, Setting = 1042,
                     TrendCurve = 1102, User = 1103;
} // namespace MainWindowId

// What the window works on, owned by the application for the whole run.
struct MainWindowContext {
    SystemSettings& settings;
    const AppPaths& paths;
    LanguageTable& language; // the settings dialog switches the active file
    UserDatabase* users;     // null when the database could not be opened
    Session& session;        // user, case folder, case list, shown case and selection
    Prompter& prompter;
    DeviceConnection& device;     // the download, and what is known of the device for the About box
    ReportContext& report;        // what the print preview reads; it outlives the preview
    MainWindowServices& services; // the other windows, the export's file, the password question
};

class MainWindow : public QWidget {
    Q_OBJECT
public:
    explicit MainWindow(const MainWindowContext& context, QWidget* parent = nullptr);
    ~MainWindow() override;

    // Shows case `index` (-1, or past the end: the default patient) and selects it.
    void ShowCase(int index);
    // The highest selected list index; 0 when nothing is selected; -1 when the list is empty or
    // no user is current.
    int CurrentCaseIndex() const;
    // Re-applies every text from the language table.
    void ApplyTexts();
    // Fills the user-name list from the user database, the current user chosen (after user
    // management).
    void FillUserList();

    // The About box, with the device version and link speed the last download reported.
    void ShowAbout();
    // The short help (F1): the keys and where the files are.
    void ShowHelp();
    // What the window works on; the services read it too.
    const MainWindowContext& context() const { return ctx_; }

    int shownIndex() const;
    // What the Data panel and the bar show, computed from the shown case.
    const ResultDisplay& shownDisplay() const { return display_; }
    // The patient numbers as last read from their fields.
    int patientAge() const { return age_; }
    int patientHeight() const { return height_; }
    int patientWeight() const { return weight_; }
    // Shows `text` in the status line; it clears itself after `milliseconds` (0: stays until the
    // next text). A text longer than the line is elided, the whole of it in the tooltip.
    void ShowStatus(const QString& text, int milliseconds = 0);

    // Controls, for the windows that cooperate with this one and for tests.
    CaseListView* caseList() const { return list_; }
    QComboBox* userList() const { return userList_; }
    QComboBox* genderList() const { return gender_; }
    QComboBox* standardList() const { return standard_; }
    QComboBox* nationList() const { return nation_; }
    QComboBox* denoteList() const { return denote_; }
    QLineEdit* ageEdit() const { return ageEdit_; }
    QLineEdit* heightEdit() const { return heightEdit_; }
    QLineEdit* weightEdit() const { return weightEdit_; }
    QLabel* idValue() const { return idValue_; }
    QLabel* valueField(int row) const { return values_[row]; }           // rows FVC … FEF75
    QLabel* percentField(int row) const { return percents_[row]; }       // rows FVC … FEF2575
    QLabel* zScoreField(int row) const { return zScores_[row]; }         // rows FVC, FEV1, FEV1%
    QLabel* lowerLimitField(int row) const { return lowerLimits_[row]; } // the same rows
    QLabel* interpretationLine() const { return interpretation_; }
    QLabel* statusLine() const { return status_; }
    EvaluationBarView* evaluationBar() const { return bar_; }
    CurveChartView* volumeTimeChart() const { return volumeTime_; }
    CurveChartView* flowVolumeChart() const { return flowVolume_; }
    PictureButton* button(int id) const;
    const MainWindowLayout& layoutRects() const { return layout_; }

public slots:
    void onTransfer();
    void onSave();
    void onDelete();
    void onPrint();
    void onSetting();
    void onTrendCurve();
    void onUser();
    void onOther();
    void onQuit();

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    friend class CaseListDelegate;

    void buildControls();
    void layoutControls();
    void fillStandardList();
    void refillKeepingSelection(QComboBox* box, const std::vector<std::string>& entries);
    QString caseText(int id) const;

    // Case list.
    void rebuildList();
    void onCaseChosen();
    bool listColoursActive() const { return customDraw_; }

    // The Session's changes: the user's name and ID, the list, the panels.
    void onSessionChanged(unsigned changes);
    void showUser();
    void showDownloadStatus();
    // The status text in the line's width: whole, or elided with the whole in the tooltip.
    void fitStatusLine();
    void syncListSelection();
    void onListSelectionChanged();

    // Panels.
    void fillPanels();
    // The GLI z-scores, the interpretation and the day's grade of the shown case (GLI on).
    void fillReferenceLine();
    // Shows the line in the label's lines: whole, or cut with "…" and the whole as its tooltip.
    void fitReferenceLine();
    void matchButtonCaptions();
    // The case list's tooltip for a row: whether the test is acceptable, and why not.
    QString caseTooltip(int row) const;
    // The row as a screen reader says it: date, plausibility and test quality.
    QString caseSpoken(int row) const;
    // "Export CSV…" of the case list's context menu.
    void onExportCsv();
    void onExportFhir();
    // "Send to HL7 server...": the chosen cases as ORU^R01 messages to HL7SERVER.
    void onSendHl7();
    // "Mark tests...": the chosen tests' phase, comment and not-acceptable reasons, kept in the
    // user database; the grades shown follow at once.
    void onMarkTests();
    void redrawBar();
    void redrawCharts(bool volumeTime, bool flowVolume);
    // Gives both charts the shown case (its curve read from its file), or no case.
    void loadChartCase();
    void onDenoteChosen(int entry);
    void reportFailures(const std::vector<FileFailure>& failures, int messageId);

    // The patient fields differ from the shown case's stored header.
    bool hasUnsavedEdits() const;
    // Before the window leaves the shown case (another case, user, Transfer, Delete, Print,
    // Quit): with edits pending, asks whether to save them. Yes saves, No drops them, Cancel (or
    // a value out of range, or a failed save) stays: false then.
    bool confirmLeavingCase();
    // Number fields: all three read with their range checks; false after the message.
    bool readNumberFields();
    void onNumberFieldLeft();

    // The header with the patient values as the controls show them; a list without a chosen
    // entry keeps the stored value.
    PatientEntries panelEntries() const;
    CaseHeader editedHeader(const CaseHeader& stored) const;

    // Users.
    void onUserChosen(int entry);

    bool rewriteKey(QObject* watched, QEvent* event);

    MainWindowContext ctx_;
    MainWindowLayout layout_;

    int sessionObserver_ = 0;
    ResultDisplay display_;
    bool selectionPending_ = false; // a mouse drag on the list is still choosing
    int age_ = 20;
    int height_ = 160;
    int weight_ = 50;
    bool customDraw_ = true;
    bool settingSelection_ = false; // the window itself is changing the list's selection
    bool readingFields_ = false;
    int rangeReports_ = 0; // range messages shown so far
    bool closing_ = false;

    CaseListView* list_ = nullptr;
    QGroupBox* patientBox_ = nullptr;
    QGroupBox* dataBox_ = nullptr;
    QLabel* idLabel_ = nullptr;
    QLabel* idValue_ = nullptr;
    QLabel* userLabel_ = nullptr;
    QComboBox* userList_ = nullptr;
    QLabel* genderLabel_ = nullptr;
    QComboBox* gender_ = nullptr;
    QLabel* ageLabel_ = nullptr;
    QLineEdit* ageEdit_ = nullptr;
    QLabel* heightLabel_ = nullptr;
    QLineEdit* heightEdit_ = nullptr;
    QLabel* heightUnit_ = nullptr;
    QLabel* weightLabel_ = nullptr;
    QLineEdit* weightEdit_ = nullptr;
    QLabel* weightUnit_ = nullptr;
    QLabel* standardLabel_ = nullptr;
    QComboBox* standard_ = nullptr;
    QLabel* nationLabel_ = nullptr;
    QComboBox* nation_ = nullptr;
    PictureButton* other_ = nullptr;
    std::array<QLabel*, 7> dataLabels_{}; // the rows of the Data panel, FVC … FEF75
    std::array<QLabel*, 7> values_{};
    std::array<QLabel*, 7> units_{};
    std::array<QLabel*, 5> percents_{}; // FVC … FEF2575, also the DENOTE entries' order
    QAction* exportCsv_ = nullptr;
    QAction* exportFhir_ = nullptr;
    QAction* sendHl7_ = nullptr;
    QAction* markTests_ = nullptr;
    std::array<QLabel*, 3> zScores_{};     // GLI z-scores of FVC, FEV1, FEV1/FVC (GLI setting on)
    std::array<QLabel*, 3> lowerLimits_{}; // their GLI lower limits of normal (GLI setting on)
    QLabel* interpretation_ = nullptr;     // GLI interpretation and the day's grade (GLI on)
    QString referenceLine_;                // what interpretation_ shows, uncut
    QString referenceNote_;                // its tooltip: the reference named
    EvaluationBarView* bar_ = nullptr;
    QComboBox* denote_ = nullptr;
    CurveChartView* volumeTime_ = nullptr;
    CurveChartView* flowVolume_ = nullptr;
    std::array<PictureButton*, 8> buttons_{}; // Quit, Print, Transfer, Delete, Save, Setting,
                                              // Trend Curve, User
    QLabel* status_ = nullptr;
    QTimer* statusTimer_ = nullptr;
    QString statusText_; // the whole text, which the line may show elided
    // The user and the language the status text was shown for: a change of either clears it.
    int statusUser_ = -1;
    std::filesystem::path statusLanguage_; // the active language file then
};
