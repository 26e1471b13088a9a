// Texts for a screen reader and for dialogs that once showed fixed Chinese words: the names of
// icon buttons, the value texts of sliders and bars, the measured values spoken with their
// measure and unit. All in the language table's ACCESS section.
#pragma once

inline constexpr const char* kAccessSection = "ACCESS";

inline constexpr int kTextAdminTitle = 2300;
inline constexpr int kTextAdminName = 2301;
inline constexpr int kTextAdminPassword = 2302;
inline constexpr int kTextAdminLoginFailed = 2303;
inline constexpr int kTextSerialTitle = 2304;
inline constexpr int kTextSerialEmpty = 2305;
inline constexpr int kTextSerialTooShort = 2306;

inline constexpr int kTextTrendDayBack = 2310;
inline constexpr int kTextTrendDayForward = 2311;
inline constexpr int kTextTrendFewerDays = 2312;
inline constexpr int kTextTrendMoreDays = 2313;
inline constexpr int kTextTrendYUp = 2314;
inline constexpr int kTextTrendYDown = 2315;
inline constexpr int kTextTrendFewerDivisions = 2316;
inline constexpr int kTextTrendMoreDivisions = 2317;
inline constexpr int kTextTrendDefaultColours = 2318;
inline constexpr int kTextColourOf = 2319; // %1: the series
inline constexpr int kTextBackgroundColour = 2320;
inline constexpr int kTextTimeSlider = 2321;
inline constexpr int kTextYSlider = 2322;
inline constexpr int kTextDayOfDays = 2323;   // %1 of %2
inline constexpr int kTextUnitOfUnits = 2324; // %1 of %2
inline constexpr int kTextTrendChart = 2325;
inline constexpr int kTextEvaluation = 2326;
inline constexpr int kTextMeasuredValue = 2327;     // measure, value with unit, percent
inline constexpr int kTextMeasuredValueOnly = 2328; // measure, value with unit
inline constexpr int kTextPreviewPage = 2329;       // %1: the page number
inline constexpr int kTextDenoteList = 2330;
inline constexpr int kTextTestList = 2331;
inline constexpr int kTextGreenZone = 2332;
inline constexpr int kTextYellowZone = 2333;
inline constexpr int kTextRedZone = 2334;
inline constexpr int kTextPlausible = 2335;
inline constexpr int kTextNotPlausible = 2336;
