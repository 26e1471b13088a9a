#include "users/UserFields.h"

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
        return kMaxPassWordChars;
    case UserField::CasePath:
        return kMaxCasePathChars;
    }
    return 0;
}

FieldCheck CheckUserField(UserField field, std::string_view text) {
    const auto n = CountCharacters(text);
    if (!n)
        return FieldCheck::NotText;
    return *n <= MaxChars(field) ? FieldCheck::Fits : FieldCheck::TooLong;
}

std::optional<FieldProblem> CheckUserFields(std::string_view name, std::string_view password,
                                            std::string_view casePath) {
    const std::pair<UserField, std::string_view> fields[] = {
        {UserField::UserName, name},
        {UserField::UserPassWord, password},
        {UserField::CasePath, casePath},
    };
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
    return std::string("The ") + what + " has more than " + std::to_string(MaxChars(p.field)) +
           " characters.";
}

std::filesystem::path PathFromUtf8(std::string_view utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

std::filesystem::path UserCaseFolder(std::string_view casePath, int id) {
    return PathFromUtf8(casePath) / std::to_string(id);
}
