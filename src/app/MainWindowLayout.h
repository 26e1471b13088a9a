// Where the main window's controls go for a given client size: integer arithmetic only, so the
// same size always gives the same pixels.
#pragma once

#include <QRect>
#include <array>

struct MainWindowLayout {
    QRect caseList;
    QRect patientPanel;
    QRect dataPanel;
    QRect volumeTimeChart;
    QRect flowVolumeChart;
    // From the right: Quit, Print, Transfer, Delete, Save, Setting, Trend Curve, User.
    std::array<QRect, 8> buttons;
    // The status line: in the button row, from the panels' left edge to the leftmost button.
    QRect statusLine;
};

// `listRowHeight` is the case list's item height and `listFrame` its frame width, so that the
// list can end on a whole item row.
MainWindowLayout ComputeMainWindowLayout(int width, int height, int listRowHeight, int listFrame);

// Rows inside a group box: the usable band below the title, split into `rows` equal rows.
struct PanelRows {
    int left = 0;                                                 // first column
    int width = 0;                                                // usable width
    int top = 0;                                                  // top of row 0
    int pitch = 0;                                                // row to row
    int height = 0;                                               // control height inside a row
    QRect row(int index, int from, int span) const;               // columns in 1/12ths of the width
    QRect cell(int index, int from, int span) const;              // columns in 1/24ths of the width
    QRect cellOf(int index, int from, int span, int parts) const; // in 1/parts of the width
};
PanelRows ComputePanelRows(const QRect& panel, int rows, int titleHeight);
