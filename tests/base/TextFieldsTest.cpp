// Named fields of a language file's text: filled in one pass, and nothing of a printf format.
#include "base/TextFields.h"

#include <gtest/gtest.h>

TEST(TextFields, FillsKnownFieldsOnceAndLeavesTheRestAsWritten) {
    const auto fill = [](std::string_view text) {
        return FillTextFields(text, {{"year", "2011"}, {"number", "4"}, {"month", "{year}"}});
    };
    EXPECT_EQ(fill("{year}年{number}月"), "2011年4月");
    // A value is not searched for fields again.
    EXPECT_EQ(fill("{month} {year}"), "{year} 2011");
    // Unknown or unclosed fields and printf conversions stay as they are.
    EXPECT_EQ(fill("{day} %s%n {year"), "{day} %s%n {year");
    EXPECT_EQ(fill("{yearx}{}{"), "{yearx}{}{");
    EXPECT_EQ(fill(""), "");
}
