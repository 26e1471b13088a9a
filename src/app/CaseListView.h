// The main window's case list: one column of the session's cases by date-time, each with the
// icon of a plausible or implausible test. The rows are read from the case list when they are
// drawn, so a folder of a hundred thousand cases costs no item per case.
#pragma once

#include "cases/CaseStore.h"

#include <QTableView>
#include <functional>

class CaseListView : public QTableView {
public:
    // `cases` gives the list shown; it must outlive the view.
    CaseListView(std::function<const CaseList&()> cases, QWidget* parent);

    // The cases changed: the rows are those of the list now.
    void reload();
    // What a screen reader reads of a row (the date, the plausibility mark the icon shows, the
    // test quality), made only when asked for.
    void setSpokenText(std::function<QString(int row)> spoken);
    int rowCount() const;
    int currentRow() const;
};
