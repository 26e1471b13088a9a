/*
 * Checks the texts of a user record and of a patient's identity before they are stored, and words
 * the refusals. CountCharacters is the base: it decodes UTF-8 strictly, so the length checks count
 * characters and can tell bad bytes from too much text. Control characters are a separate test,
 * which new names and identities must pass but CheckUserFields does not apply. The checks return a
 * code and change nothing; separate functions turn the code into a sentence or a text id.
 */
#include "users/UserFields.h"

#include "users/UserTexts.h"

#include <cstdio>

// The lead byte gives the length of a sequence and the high bits of its code point; each following
// byte adds six bits. `count` rises once per sequence while `i` moves on by its length. Empty text
// gives 0, which is an answer, unlike nullopt.
std::optional<std::size_t> CountCharacters(std::string_view s) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < s.size(); ++count) {
        const auto b = static_cast<unsigned char>(s[i]);
        std::size_t len = 0;
        char32_t cp = 0;
        if (b < 0x80) {
            len = 1;
            cp = b;
        } else if ((b & 0xE0) == 0xC0) {
            len = 2;
            cp = b & 0x1F;
        } else if ((b & 0xF0) == 0xE0) {
            len = 3;
            cp = b & 0x0F;
        } else if ((b & 0xF8) == 0xF0) {
            len = 4;
            cp = b & 0x07;
        } else {
            return std::nullopt;
        }
        // A sequence cut off by the end of the text is refused here, before the loop below reads
        // its following bytes.
        if (i + len > s.size())
            return std::nullopt;
        for (std::size_t k = 1; k < len; ++k) {
            const auto c = static_cast<unsigned char>(s[i + k]);
            if ((c & 0xC0) != 0x80)
                return std::nullopt;
            cp = (cp << 6) | (c & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF are not text.
        static constexpr char32_t kMinForLength[] = {0, 0, 0x80, 0x800, 0x10000};
        // The table is indexed by length. C0 80 decodes to 0 with length 2, and 0 is below the
        // 0x80 that needs two bytes, so it is refused.
        if (cp < kMinForLength[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return std::nullopt;
        i += len;
    }
    return count;
}

std::size_t MaxChars(UserField field) {
    switch (field) {
    case UserField::UserName:
        return kMaxUserNameChars;
    case UserField::UserPassWord:
        return kMaxPasswordChars;
    case UserField::CasePath:
        return kMaxCasePathChars;
    }
    // Reached only by a value outside the enumeration; with a limit of 0 nothing but empty text
    // fits.
    return 0;
}

FieldCheck CheckUserField(UserField field, std::string_view text) {
    const auto n = CountCharacters(text);
    if (!n)
        return FieldCheck::NotText;
    // The limit itself still fits: a user name of 19 characters passes, one of 20 is too long.
    return *n <= MaxChars(field) ? FieldCheck::Fits : FieldCheck::TooLong;
}

bool HasControlCharacter(std::string_view s) {
    for (std::size_t i = 0; i < s.size(); ++i) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c < 0x20 || c == 0x7F)
            return true;
        // U+0080 to U+009F are C2 80 to C2 9F.
        if (c == 0xC2 && i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) <= 0x9F &&
            static_cast<unsigned char>(s[i + 1]) >= 0x80)
            return true;
    }
    return false;
}

FieldCheck CheckNewUserName(std::string_view name) {
    const FieldCheck c = CheckUserField(UserField::UserName, name);
    // Encoding and length come first, so the test for control characters sees valid UTF-8.
    if (c != FieldCheck::Fits)
        return c;
    return HasControlCharacter(name) ? FieldCheck::ControlCharacter : FieldCheck::Fits;
}

std::string EscapeForListing(std::string_view text) {
    std::string out;
    const auto escape = [&](unsigned char c) {
        char buf[8];
        std::snprintf(buf, sizeof buf, "\\x%02X", c);
        out += buf;
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        // At the last byte `next` is 0, so a lone C2 there is copied as it stands.
        const auto next = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
        // Doubled, so that a typed "\x0A" stays distinct from an escaped line feed.
        if (c == '\\') {
            out += "\\\\";
        } else if (c < 0x20 || c == 0x7F) {
            escape(c);
        } else if (c == 0xC2 && next >= 0x80 && next <= 0x9F) {
            // Both bytes are written out, C2 85 as "\xC2\x85", and the extra step keeps the second
            // from being handled again.
            escape(c);
            escape(next);
            ++i;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

std::optional<FieldProblem> CheckUserFields(std::string_view name, std::string_view password,
                                            std::string_view casePath) {
    const std::pair<UserField, std::string_view> fields[] = {
        {UserField::UserName, name},
        {UserField::UserPassWord, password},
        {UserField::CasePath, casePath},
    };
    // The order of the array decides which problem is reported when several fields do not fit.
    for (const auto& [field, text] : fields)
        if (const auto c = CheckUserField(field, text); c != FieldCheck::Fits)
            return FieldProblem{field, c};
    return std::nullopt;
}

std::string FieldProblemText(const FieldProblem& p) {
    const char* what = p.field == UserField::UserName       ? "user name"
                       : p.field == UserField::UserPassWord ? "password"
                                                            : "case folder";
    if (p.check == FieldCheck::NotText)
        return std::string("The ") + what + " is not valid UTF-8 text.";
    if (p.check == FieldCheck::ControlCharacter)
        return std::string("The ") + what + " holds a control character.";
    // What is left is TooLong. The number comes from MaxChars, the same source the check used, so
    // message and limit agree.
    return std::string("The ") + what + " has more than " + std::to_string(MaxChars(p.field)) +
           " characters.";
}

std::filesystem::path PathFromUtf8(std::string_view utf8) {
    // A path built from char8_t is read as UTF-8; one built from char would be read in the
    // platform's own encoding.
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

std::filesystem::path UserCaseFolder(std::string_view casePath, int id) {
    return PathFromUtf8(casePath) / std::to_string(id);
}

// Empty parts pass, since their count is 0. The birth date is not looked at here;
// ReadIdentityEntry parses it.
std::optional<IdentityPart> IdentityProblem(const PatientIdentity& p) {
    const auto fits = [](std::string_view text, std::size_t most) {
        const std::optional<std::size_t> n = CountCharacters(text);
        return n && *n <= most && !HasControlCharacter(text);
    };
    if (!fits(p.mrn, kMaxMrnChars))
        return IdentityPart::Mrn;
    if (!fits(p.givenName, kMaxPersonNameChars))
        return IdentityPart::GivenName;
    if (!fits(p.familyName, kMaxPersonNameChars))
        return IdentityPart::FamilyName;
    return std::nullopt;
}

std::string IdentityProblemText(IdentityPart part) {
    const std::string most =
        std::to_string(part == IdentityPart::Mrn ? kMaxMrnChars : kMaxPersonNameChars);
    const char* what = part == IdentityPart::Mrn         ? "The MRN"
                       : part == IdentityPart::GivenName ? "The given name"
                                                         : "The family name";
    return std::string(what) + " has more than " + most +
           " characters, is not UTF-8 text or holds a control character.";
}

IdentityEntry ReadIdentityEntry(std::string_view mrn, std::string_view given,
                                std::string_view family, std::string_view birthDate,
                                const PatientBirthDate& today) {
    PatientIdentity p{.mrn = std::string(mrn),
                      .givenName = std::string(given),
                      .familyName = std::string(family),
                      .birthDate = std::nullopt};
    // The text parts are judged before the date, so a bad name is reported even when the date is
    // wrong too.
    if (IdentityProblem(p))
        return {std::nullopt, kTextIdentityTooLong};
    // An empty date skips the parser and leaves the birth date unset, which is a valid identity.
    if (!birthDate.empty()) {
        BirthDateProblem problem{};
        p.birthDate = ParseBirthDate(birthDate, today, problem);
        if (!p.birthDate)
            return {std::nullopt, problem == BirthDateProblem::InFuture   ? kTextBirthDateInFuture
                                  : problem == BirthDateProblem::TooEarly ? kTextBirthDateTooEarly
                                  : problem == BirthDateProblem::NoSuchDate
                                      ? kTextBirthDateNoSuchDate
                                      : kTextBirthDateNotWritten};
    }
    return {p, 0};
}
