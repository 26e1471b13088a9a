// The drawing state that PageCanvas's selects and setters change, in the one form every back-end
// keeps it: what each select returns, and what SaveDC keeps and RestoreDC brings back. A back-end
// adds only what is its own (the screen's current point, the PDF's face and line width).
#pragma once

#include "canvas/PageCanvas.h"

struct CanvasState {
    Pen pen;
    Brush brush;
    Font font;
    Colour textColour = 0x000000;
    Colour bkColour = 0xFFFFFF;
    BkMode bkMode = BkMode::Opaque;
    unsigned align = kTaLeft | kTaTop;
    bool smooth = false;
};
