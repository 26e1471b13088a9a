#include "app/MainWindowLayout.h"

#include <algorithm>

MainWindowLayout ComputeMainWindowLayout(int W, int H, int listRowHeight, int listFrame) {
    MainWindowLayout l;
    const int m = W / 40;
    const int c = H / 40;
    const int h = (H - H / 20 - c / 8 - 2 * (H / 70) - c) / 2;
    const int buttonTop = H - c / 8 - H / 20;

    // The list stops just above the button row, on a whole number of rows.
    const int row = std::max(1, listRowHeight);
    const int room = std::max(0, buttonTop - c / 8 - c - 2 * listFrame);
    l.caseList = QRect(m, c, W / 7, (room / row) * row + 2 * listFrame);

    const int panelLeft = W / 8 + 2 * m;
    l.patientPanel = QRect(panelLeft, c, W / 4, h);
    l.dataPanel = QRect(panelLeft, c + h + H / 70, W / 4, h);

    const int chartLeft = W / 8 + W / 4 + 3 * m;
    const int chartWidth = (W - 4 * m - W / 8 - W / 4) * 26 / 25;
    l.volumeTimeChart = QRect(chartLeft, c, chartWidth, h);
    l.flowVolumeChart = QRect(chartLeft, c + h + H / 70, chartWidth, h);

    // The row reaches as far left as it always has; the buttons take more of it and the gaps less
    // (a 60th of the width), so that the longest caption, "Trend Curve", fits at a readable size.
    for (int k = 1; k <= 8; ++k)
        l.buttons[k - 1] = QRect(W - k * (W / 20 + W / 60), buttonTop, W / 20, H / 20);
    l.statusLine =
        QRect(panelLeft, buttonTop, std::max(0, l.buttons[7].left() - m - panelLeft), H / 20);
    return l;
}

PanelRows ComputePanelRows(const QRect& panel, int rows, int titleHeight) {
    PanelRows r;
    const int margin = std::max(4, panel.width() / 30);
    r.left = margin;
    r.width = std::max(0, panel.width() - 2 * margin);
    r.top = titleHeight + margin / 2;
    const int band = std::max(0, panel.height() - r.top - margin / 2);
    r.pitch = std::max(1, band / std::max(1, rows));
    r.height = std::max(1, std::min(r.pitch - 2, r.pitch * 4 / 5 + 2));
    return r;
}

QRect PanelRows::row(int index, int from, int span) const {
    return cell(index, 2 * from, 2 * span);
}

QRect PanelRows::cell(int index, int from, int span) const {
    return cellOf(index, from, span, 24);
}

QRect PanelRows::cellOf(int index, int from, int span, int parts) const {
    const int x = left + width * from / parts;
    const int w = width * (from + span) / parts - width * from / parts;
    const int y = top + index * pitch + (pitch - height) / 2;
    return QRect(x, y, std::max(1, w - 4), height);
}
