// The size limits of a user record and the checks that editors and kx30ctl run before they write:
// input that does not fit is refused with a message, never cut.
#pragma once

#include "cases/PatientIdentity.h"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// What the working copy of a user holds, in characters (not bytes).
inline constexpr std::size_t kMaxUserNameChars = 19;
// The typed password, before hashing. The password dialog takes at most 16 characters, so a
// longer password could be stored but never typed at login.
inline constexpr std::size_t kMaxPasswordChars = 16;
// The longest password a user record of the classic program holds; users brought over from it
// type it at login.
inline constexpr std::size_t kMaxStoredPasswordChars = 19;
inline constexpr std::size_t kMaxCasePathChars = 199;

enum class UserField { UserName, UserPassWord, CasePath };
enum class FieldCheck { Fits, TooLong, NotText, ControlCharacter };

// Characters of UTF-8 text; none when the bytes are not valid UTF-8.
std::optional<std::size_t> CountCharacters(std::string_view utf8);

std::size_t MaxChars(UserField field);
FieldCheck CheckUserField(UserField field, std::string_view text);

// The check of a name given to a new user or to a renamed one: as CheckUserField, and no control
// character (C0, DEL or C1), since such a name breaks the lines of every listing it is in.
FieldCheck CheckNewUserName(std::string_view name);
// True when the UTF-8 text holds a control character (C0, DEL or C1).
bool HasControlCharacter(std::string_view utf8);

// Text for one field of a line of a listing: the backslash and the bytes of control characters
// written as "\\" and "\xNN", so that no stored name can break a line or a column.
std::string EscapeForListing(std::string_view text);

struct FieldProblem {
    UserField field;
    FieldCheck check;
};
// The first of the three that does not fit, or none.
std::optional<FieldProblem> CheckUserFields(std::string_view name, std::string_view password,
                                            std::string_view casePath);

// An English sentence for the problem, e.g. "The user name has more than 19 characters."
std::string FieldProblemText(const FieldProblem& problem);

// The MRN or a name part that may be stored: valid UTF-8 without control characters, at most
// kMaxMrnChars or kMaxPersonNameChars characters. The first part that fails, or none.
enum class IdentityPart { Mrn, GivenName, FamilyName };
std::optional<IdentityPart> IdentityProblem(const PatientIdentity& identity);
// E.g. "The MRN has more than 40 characters or holds a control character."
std::string IdentityProblemText(IdentityPart part);

// The identity as user management's fields hold it (the birth date typed as YYYY-MM-DD, empty:
// none); or the MESSAGE text id of the first field that cannot be stored (kTextBirthDate...,
// kTextIdentityTooLong).
struct IdentityEntry {
    std::optional<PatientIdentity> identity;
    int problemText = 0;
};
IdentityEntry ReadIdentityEntry(std::string_view mrn, std::string_view given,
                                std::string_view family, std::string_view birthDate,
                                const PatientBirthDate& today);

// A path from UTF-8 text, the same on every platform.
std::filesystem::path PathFromUtf8(std::string_view utf8);
// The user's own case folder: the base folder and the user's number in decimal.
std::filesystem::path UserCaseFolder(std::string_view casePath, int id);
