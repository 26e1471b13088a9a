// The technologist's marks of the chosen tests: baseline or after bronchodilator, one of the usual
// comments and free text, and the reasons a manoeuvre is not acceptable that its curve cannot
// show. The dialog only edits a TestMark: the main window gives it the mark to start from and
// keeps what OK returns for every chosen test (cases/ does not reach the user database).
#pragma once

#include "cases/TestMark.h"

#include <QDialog>
#include <array>

class LanguageTable;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

// Section CASE.
inline constexpr int kTextMarkTestsTitle = 2202;    // "Mark tests"
inline constexpr int kTextMarkTestsAction = 2203;   // the case list's "Mark tests..."
inline constexpr int kTextMarkPhase = 2204;         // "&Phase:"
inline constexpr int kTextMarkBaseline = 2205;      // "Baseline"
inline constexpr int kTextMarkAfter = 2206;         // "After bronchodilator"
inline constexpr int kTextMarkUsualComment = 2207;  // "&Usual comment:"
inline constexpr int kTextMarkNoComment = 2208;     // "(none)"
inline constexpr int kTextMarkComment = 2209;       // "Co&mment:"
inline constexpr int kTextMarkNotAcceptable = 2210; // "Not acceptable because of:"
inline constexpr int kTextMarkTestCount = 2211;     // "%d tests are marked alike."

class TestMarkDialog : public QDialog {
    Q_OBJECT
public:
    // `initial` fills the controls; `tests` is how many tests OK marks (more than one: said so).
    TestMarkDialog(const TestMark& initial, int tests, const LanguageTable& language,
                   QWidget* parent = nullptr);

    // The mark as the controls show it: the free text trimmed; a usual comment or phase the
    // lists do not show (a newer program's value) is kept as it was.
    TestMark mark() const;

    QComboBox* phaseList() const { return phase_; }
    QComboBox* usualList() const { return usual_; }
    QLineEdit* commentField() const { return comment_; }
    // In bit order: cough, glottic closure, leak, obstructed mouthpiece, submaximal effort.
    QCheckBox* reasonBox(int bit) const { return reasons_[static_cast<std::size_t>(bit)]; }
    QPushButton* okButton() const { return ok_; }

private:
    TestMark initial_;
    QComboBox* phase_ = nullptr;
    QComboBox* usual_ = nullptr;
    QLineEdit* comment_ = nullptr;
    std::array<QCheckBox*, 5> reasons_{};
    QPushButton* ok_ = nullptr;
};
