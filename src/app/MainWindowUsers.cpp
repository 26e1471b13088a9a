/*
 * Passes the user dialogs' redraw request on as a window message, but refills the user list
 * directly.
 */
#include "app/MainWindowUsers.h"

#include "app/MainWindow.h"
#include "app/MainWindowEvents.h"

QWidget* MainWindowUsers::window() {
    return &panel_;
}

void MainWindowUsers::PostRedraw() {
    PostPanelMessage(&panel_, kRedrawMessage, 0, 0);
}

void MainWindowUsers::RefillUserList() {
    panel_.FillUserList();
}
