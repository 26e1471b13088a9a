// The state of one run of the program: the current user, the current case folder, the case list,
// the case shown and the selection, and the chart state the report reads. One object owned by
// the application and passed by reference; windows observe it and decide what to show, and the
// download, user management and kx30ctl change it through its operations only.
#pragma once

#include "cases/CaseStore.h"
#include "cases/FileFailure.h"
#include "cases/ShownCase.h"
#include "charts/CurveChartGeometry.h"
#include "charts/TrendView.h"
#include "session/ReportSelection.h"
#include "users/CurrentUser.h"
#include "users/DiagnosisNote.h"
#include "users/UserAccount.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// The dialogs below this floor reach the shown case and the current user through the two
// interfaces it implements.
class Session : public ShownCase, public CurrentUser {
public:
    // What changed, for the observers.
    enum Change : unsigned {
        UserChanged = 1u << 0,      // name, ID or case folder
        CasesChanged = 1u << 1,     // the case list was read again or lost entries
        ShownChanged = 1u << 2,     // the case shown (or its header) changed
        SelectionChanged = 1u << 3, // the selected rows changed
        DownloadRecorded = 1u << 4, // a download ended: lastDownload() tells what it stored
    };
    using Observer = std::function<void(unsigned changes)>;

    // Where the user's case folder is derived from: the user's own base folder, or the
    // program's default case folder when the user's base folder is gone (the download offers it).
    enum class CaseBase { UserFolder, ProgramFolder };

    // Starts without a user, on `defaultCaseFolder` with an empty list.
    explicit Session(std::filesystem::path defaultCaseFolder);

    // Observers are told after every operation that changed something. The id unsubscribes.
    int Subscribe(Observer observer);
    void Unsubscribe(int id);

    // --- The current user. ---
    bool hasUser() const { return user_.has_value(); }
    const std::string& userName() const override;
    int userId() const { return user_ ? user_->id : -1; }
    // The current user's MRN, names and birth date (empty without a user); the GLI values of the
    // shown cases take their age from it.
    const PatientIdentity& userIdentity() const;
    // The current user's identity, as the user database keeps it (SwitchUser starts with none).
    void SetUserIdentity(const PatientIdentity& identity) override;
    const std::filesystem::path& caseFolder() const override { return caseFolder_; }
    const std::filesystem::path& defaultCaseFolder() const { return defaultCaseFolder_; }

    // Makes `user` current: its name, its ID and its case folder (base folder / ID, the one
    // place that derives a case folder from a user), then reads that folder. The previous
    // selection and shown case go. False when the folder could not be read (the list is empty).
    bool SwitchUser(const UserAccount& user, CaseBase base);
    bool SwitchUser(const UserAccount& user) override {
        return SwitchUser(user, CaseBase::UserFolder);
    }
    // The current user's cases go to the program's default case folder from now on (the
    // download offers it when the user's base folder is gone); the list is read there.
    bool UseProgramCaseFolder();
    // No user: the default case folder and an empty list, as at start.
    void ClearUser() override;
    // The current user's row was renamed; nothing else changes.
    void RenameUser(const std::string& name) override;
    // The case folder the current user would have with `base`; empty without a user.
    std::filesystem::path CaseFolderFor(CaseBase base) const;

    // --- The case list of the current case folder, newest first. ---
    const CaseList& cases() const { return cases_; }
    // Reads the case folder again. The shown case and the selection become the first case
    // (none when the list is empty). Without a user the list stays empty. False when the folder
    // could not be read.
    bool Rescan() override;
    // As Rescan, but the shown index stays where it was (clamped), as after a download or a
    // Save; when the list kept its length the selection stays too.
    bool RescanKeepingIndex();

    // --- The last download of this run, for the main window's status line. ---
    struct DownloadTally {
        int received = 0;      // tests the device sent whole
        int added = 0;         // of them, stored as new case files
        std::int64_t when = 0; // seconds since 1970-01-01 UTC, when it ended
        bool operator==(const DownloadTally&) const = default;
    };
    // A download into the case folder has ended (after its rescan); the observers hear of it.
    void RecordDownload(const DownloadTally& tally);
    const std::optional<DownloadTally>& lastDownload() const { return lastDownload_; }

    // --- The case shown and the selection; the shown case is always the highest selected. ---
    // -1 when nothing is shown (the default patient).
    int shownIndex() const override { return shown_; }
    const std::vector<int>& selection() const { return selection_; }
    // The highest selected index; 0 when nothing is selected; -1 when the list is empty or no
    // user is current.
    int CurrentCaseIndex() const;
    // The list's selection as the operator made it (indexes past the list are dropped). The
    // shown case is not changed: the window decides when to show the selected case.
    void SetSelection(std::vector<int> rows);
    // Shows case `index` (-1 or past the list: none). The selection keeps its rows when `index`
    // is the highest of them, and otherwise becomes that one case.
    void ShowCase(int index);
    // Selects the shown case alone again without showing anything anew (the operator stayed).
    void ShowCaseSelection(int index);
    // The case shown, or null.
    const CaseEntry* shownCase() const override;

    // --- Changes to the stored cases. ---
    // Writes `header` as the header of the shown case's file. On failure the list is unchanged.
    std::optional<FileFailure> SaveShownHeader(const CaseHeader& header);
    // The same for any listed case. `listForm`, when given, is what the list keeps instead of
    // `header` (the other-information dialog writes the file's own form back).
    std::optional<FileFailure> SaveHeader(std::size_t index, const CaseHeader& header,
                                          const std::optional<CaseHeader>& listForm = {}) override;
    // Deletes the files of the selected cases. A case whose file could not be removed stays in
    // the list, so the list stays true to the disk; its failure is returned.
    std::vector<FileFailure> DeleteSelection();

    // --- Chart state for the whole run: unit lengths, drags and the axis maxima last drawn. ---
    CurveChartState& chartState(CurveChartKind kind) {
        return kind == CurveChartKind::VolumeTime ? volumeTimeChart_ : flowVolumeChart_;
    }
    const CurveChartState& chartState(CurveChartKind kind) const {
        return kind == CurveChartKind::VolumeTime ? volumeTimeChart_ : flowVolumeChart_;
    }

    // --- The trend chart's view (days shown, scroll, series), written at every paint of the
    // chart; the report draws it. A new case folder starts it afresh. ---
    TrendView& trendView() { return trendView_; }
    const TrendView& trendView() const { return trendView_; }

    // --- The report: which cases and whether the trend, and the physician's diagnosis. ---
    // The report settings dialog writes them, the preview and the PDF export read them.
    ReportSelection& reportSelection() { return reportSelection_; }
    const ReportSelection& reportSelection() const { return reportSelection_; }
    DiagnosisNote& diagnosisNote() { return diagnosisNote_; }
    const DiagnosisNote& diagnosisNote() const { return diagnosisNote_; }

private:
    struct User {
        std::string name;
        int id = -1;
        std::string casePath; // the base folder as stored, UTF-8
        PatientIdentity identity;
    };

    bool scan();
    void setCaseFolder(std::filesystem::path folder);
    // Sets the shown case and the selection without telling the observers.
    void ShowCaseQuietly(int index);
    void notify(unsigned changes);

    std::filesystem::path defaultCaseFolder_;
    std::optional<User> user_;
    std::filesystem::path caseFolder_;
    CaseList cases_;
    int shown_ = -1;
    std::vector<int> selection_;
    CurveChartState volumeTimeChart_;
    CurveChartState flowVolumeChart_;
    TrendView trendView_;
    ReportSelection reportSelection_;
    DiagnosisNote diagnosisNote_;
    std::optional<DownloadTally> lastDownload_;

    struct Subscription {
        int id;
        Observer observer;
    };
    std::vector<Subscription> observers_;
    int nextObserverId_ = 1;
};
