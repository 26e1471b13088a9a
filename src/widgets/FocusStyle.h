// The platform's style with the keyboard's focus shown on every control: the default push button
// looks the same with and without focus in the base style, and lists and the preview's pages show
// none at all when they hold no current item. Focus moved by the keyboard is outlined on them.
#pragma once

class QApplication;

// Wraps the application's style; once, before windows are made.
void InstallFocusStyle(QApplication& app);
