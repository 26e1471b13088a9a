/*
 * Pins down the limits and texts of user fields: lengths count characters, not bytes, malformed
 * UTF-8 is refused, and a problem found is turned into a message. The limits run as one
 * parameterised suite over a table of field, text and expected result; the other tests call the
 * functions directly.
 */
#include "users/UserFields.h"

#include "TestNames.h"

#include <gtest/gtest.h>

TEST(UserFields, CountsCharactersNotBytes) {
    EXPECT_EQ(CountCharacters(""), 0u);
    EXPECT_EQ(CountCharacters("O'Neil"), 6u);
    EXPECT_EQ(CountCharacters("Ärzte"), 5u);
    EXPECT_EQ(CountCharacters("名字"), 2u);
    EXPECT_EQ(CountCharacters("\xF0\x9F\x98\x80"), 1u); // outside the BMP
    // Malformed UTF-8 in six ways: a lead byte without its continuation, a lone continuation byte,
    // an overlong '/', a surrogate, a code point above U+10FFFF, and a byte UTF-8 never uses after
    // a good letter. A readable start must not yield a count.
    for (const char* bad :
         {"\xC3", "\x80", "\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "a\xFF"})
        EXPECT_FALSE(CountCharacters(bad)) << bad;
}

struct LimitCase {
    UserField field;
    std::string text;
    FieldCheck expected;
};

class UserFieldLimits : public testing::TestWithParam<LimitCase> {};

TEST_P(UserFieldLimits, RefusesWhatDoesNotFit) {
    EXPECT_EQ(CheckUserField(GetParam().field, GetParam().text), GetParam().expected);
}

// n counts copies, not bytes: "ä" 19 times is 19 characters in 38 bytes.
static std::string Repeat(std::string_view s, int n) {
    std::string r;
    for (int i = 0; i < n; ++i)
        r += s;
    return r;
}

// The pairs sit on both sides of a limit. In the path cases the leading slash counts too: 1 + 198
// = 199 characters fit, 200 do not.
INSTANTIATE_TEST_SUITE_P(
    Cases, UserFieldLimits,
    testing::Values(LimitCase{UserField::UserName, Repeat("a", 19), FieldCheck::Fits},
                    LimitCase{UserField::UserName, Repeat("a", 20), FieldCheck::TooLong},
                    LimitCase{UserField::UserName, Repeat("ä", 19), FieldCheck::Fits}, // 38 bytes
                    LimitCase{UserField::UserName, Repeat("ä", 20), FieldCheck::TooLong},
                    LimitCase{UserField::UserName, "Bo\xFF", FieldCheck::NotText},
                    LimitCase{UserField::UserPassWord, Repeat("x", 16), FieldCheck::Fits},
                    LimitCase{UserField::UserPassWord, Repeat("x", 17), FieldCheck::TooLong},
                    LimitCase{UserField::CasePath, "/" + Repeat("c", 198), FieldCheck::Fits},
                    LimitCase{UserField::CasePath, "/" + Repeat("c", 199), FieldCheck::TooLong}),
    [](const auto& info) { return std::to_string(info.index); });

TEST(UserFields, FirstProblemNamesTheFieldAndLimit) {
    EXPECT_FALSE(CheckUserFields("Bob", "pw", "/data/Case"));
    // Password and path are both too long; the password must be the one reported.
    const auto p = CheckUserFields("Bob", Repeat("x", 20), Repeat("c", 300));
    ASSERT_TRUE(p);
    EXPECT_EQ(p->field, UserField::UserPassWord);
    EXPECT_EQ(FieldProblemText(*p), "The password has more than 16 characters.");
}

TEST(UserFields, CaseFolderIsBaseFolderAndDecimalId) {
    EXPECT_EQ(UserCaseFolder("/data/Case", 7), std::filesystem::path("/data/Case") / "7");
    EXPECT_EQ(UserCaseFolder("/data/Ärzte", 12).filename(), "12");
}

TEST(UserFields, NewNamesWithControlCharactersAreRefusedAndListingsEscapeThem) {
    EXPECT_EQ(CheckNewUserName("Zoë Ann"), FieldCheck::Fits);
    // "\xC2\x9B" is U+009B, a control character of two bytes, so a test of single bytes below 0x20
    // would miss it.
    for (const char* bad : {"a\tb", "a\nb", "a\rb", "\x1b[2J", "a\x7F", "a\xC2\x9B", "\x01"})
        EXPECT_EQ(CheckNewUserName(bad), FieldCheck::ControlCharacter) << bad;
    EXPECT_EQ(CheckNewUserName("ABCDEFGHIJKLMNOPQRST"), FieldCheck::TooLong);
    EXPECT_EQ(FieldProblemText({UserField::UserName, FieldCheck::ControlCharacter}),
              "The user name holds a control character.");
    // The backslash is doubled so that a typed "\x09" cannot be mistaken for an escaped tab; the
    // printable ë stays as it is.
    EXPECT_EQ(EscapeForListing("Zoë\ta\\b\n\x7F\xC2\x9B"), "Zoë\\x09a\\\\b\\x0A\\x7F\\xC2\\x9B");
}
