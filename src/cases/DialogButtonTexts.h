// Language-table ids of the buttons that nearly every dialog has. The other-information dialog
// is the lowest floor that shows them, so every dialog above can name them from here; the ids
// are the same in each window's section.
#pragma once

inline constexpr int kTextButtonOk = 132;     // "OK"
inline constexpr int kTextButtonCancel = 133; // "Cancel"
