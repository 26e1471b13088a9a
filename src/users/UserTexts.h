// Language-table ids that the password dialog, user management and the user database share.
#pragma once

// Section USER MANAGE (105 is in CASE too: the main window's user label).
inline constexpr int kTextUserNameLabel = 105;    // "User Name:"
inline constexpr int kTextNewUser = 177;          // "New User"
inline constexpr int kTextRememberPassword = 179; // "Remember PassWord"
inline constexpr int kTextPassword = 182;         // "Pass Word": a label, or the group's title
inline constexpr int kTextPasswordLabel = 2003;   // "Password:", the label of the first field
// Section MESSAGE.
inline constexpr int kTextNameTaken = 165;            // "A user of this name already exists. ..."
inline constexpr int kTextPasswordNotStored = 1177;   // "The password could not be stored."
inline constexpr int kTextKeptDiagnosisUnread = 1971; // "The diagnosis kept ... could not be read"
inline constexpr int kTextDiagnosisNotKept = 1972;    // "The diagnosis ... could not be kept ..."
inline constexpr int kTextFhirPostUnread = 2450;      // "What was posted ... could not be read"
inline constexpr int kTextFhirPostNotKept = 2451;     // "... could not be kept ..."
inline constexpr int kTextHoldsNul = 1973;            // "The text holds a NUL character, ..."
// The question before a user is deleted (MESSAGE): the user, the tests and their folder.
inline constexpr int kTextDeleteUserTests = 2004;   // "Delete the user %s and the %d tests in %s?"
inline constexpr int kTextDeleteUserOneTest = 2005; // "... and the 1 test in %s?"
inline constexpr int kTextDeleteUserNoTests = 2006; // "... %s holds no tests; it goes with ..."
inline constexpr int kTextDeleteUserKeepsTests = 2007; // "... the %d tests in %s are kept ..."

// Patient identity (MESSAGE and USER MANAGE, ids 2400-2449).
inline constexpr int kTextIdentityNotStored = 2400;   // "The patient data ... could not be stored."
inline constexpr int kTextMrnLabel = 2402;            // "&MRN:"
inline constexpr int kTextGivenNameLabel = 2403;      // "&Given name:"
inline constexpr int kTextFamilyNameLabel = 2404;     // "&Family name:"
inline constexpr int kTextBirthDateLabel = 2405;      // "&Birth date:"
inline constexpr int kTextBirthDateNotWritten = 2406; // "... not written as YYYY-MM-DD."
inline constexpr int kTextBirthDateNoSuchDate = 2407; // "... no date of the calendar."
inline constexpr int kTextBirthDateTooEarly = 2408;   // "... before 1850."
inline constexpr int kTextBirthDateInFuture = 2409;   // "... in the future."
inline constexpr int kTextIdentityTooLong = 2410;     // "The MRN or a name is too long ..."
