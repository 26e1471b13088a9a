// What the application sets up in the toolkit before any window exists: its name and the font
// faces the texts ask for ("宋体" and the other faces of the drawing code) mapped to the faces this
// machine has, so that the windows draw their chart and panel texts in the intended faces.
#pragma once

class QApplication;

void SetUpApplication(QApplication& app);
