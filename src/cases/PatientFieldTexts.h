// Language-table ids of the entries that stand for the case header's coded fields (sex, nation,
// smoking and medication), wherever such a field is shown or exported as text.
#pragma once

// Section CASE: sex code 1 and 0.
inline constexpr int kTextGenderMale = 122;
inline constexpr int kTextGenderFemale = 123;
// Section CASE: nation code 0 ("Caucasian"); the codes run on to 1172 "Not defined".
inline constexpr int kTextNationCaucasian = 1163;
inline constexpr int kNationTextCount = 10;
// Section OTHERDLG: the smoking and medication lists' entries for code 0 and 1.
inline constexpr int kTextAnswerNo = 1152;
inline constexpr int kTextAnswerYes = 1153;
