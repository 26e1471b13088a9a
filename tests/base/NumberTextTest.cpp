// FormatG17 against the C library's own "%.17g": the values where a hand-made formatter goes
// wrong (the %g switch between fixed and exponent form, rounding up to a power of ten, exact
// ties, signed zero, subnormals, the ends of the range), then a sweep of random doubles.
#include "base/NumberText.h"

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <gtest/gtest.h>
#include <limits>
#include <random>
#include <string>

namespace {

std::string Printf(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.17g", v);
    return buf;
}

struct Case {
    double value;
    const char* text;
};

class FormatG17Table : public testing::TestWithParam<Case> {};

TEST_P(FormatG17Table, PrintsWhatPrintfPrints) {
    const Case& c = GetParam();
    EXPECT_EQ(c.text, FormatG17(c.value));
    EXPECT_EQ(Printf(c.value), FormatG17(c.value));
}

constexpr double kInf = std::numeric_limits<double>::infinity();

INSTANTIATE_TEST_SUITE_P(
    Values, FormatG17Table,
    testing::Values(Case{0.1, "0.10000000000000001"}, Case{0.3, "0.29999999999999999"},
                    Case{2.1875, "2.1875"}, Case{3.45, "3.4500000000000002"}, Case{82.0, "82"},
                    Case{0.0, "0"}, Case{-0.0, "-0"}, Case{1.0, "1"}, Case{-1.5, "-1.5"},
                    Case{123456.0, "123456"}, Case{9007199254740993.0, "9007199254740992"},
                    Case{1e16, "10000000000000000"}, Case{99999999999999999.0, "1e+17"},
                    Case{12345678901234567.0, "12345678901234568"}, Case{1e17, "1e+17"},
                    Case{1e21, "1e+21"}, Case{1e22, "1e+22"}, Case{1e23, "9.9999999999999992e+22"},
                    Case{DBL_MAX, "1.7976931348623157e+308"},
                    Case{-DBL_MAX, "-1.7976931348623157e+308"},
                    Case{DBL_MIN, "2.2250738585072014e-308"},
                    Case{5e-324, "4.9406564584124654e-324"},
                    Case{2.225073858507201e-308, "2.2250738585072009e-308"}, Case{0.0001, "0.0001"},
                    Case{0.00012345, "0.00012344999999999999"},
                    Case{0.0000999999999999999912, "9.9999999999999991e-05"},
                    Case{1e-5, "1.0000000000000001e-05"},
                    Case{0.000099999999999999999999, "0.0001"}, Case{1e-100, "1e-100"},
                    // Exact ties at the 17th digit: printf rounds them to even.
                    Case{1575847278437558.75, "1575847278437558.8"},
                    Case{542659668526970.625, "542659668526970.62"},
                    Case{420115368258.015625, "420115368258.01562"},
                    Case{28423148635124.0625, "28423148635124.062"}, Case{kInf, "inf"},
                    Case{-kInf, "-inf"}, Case{std::numeric_limits<double>::quiet_NaN(), "nan"}));

TEST(FormatG17, RandomDoublesPrintAsPrintfPrintsThem) {
    std::mt19937_64 rng(29);
    int wrong = 0;
    const auto check = [&](double v) {
        if (FormatG17(v) != Printf(v) && ++wrong <= 5)
            ADD_FAILURE() << Printf(v) << " printed as " << FormatG17(v);
    };
    for (int i = 0; i < 200'000; ++i) {
        check(std::bit_cast<double>(rng()));             // any bit pattern
        check(double(rng() % 1'000'000) / 100.0);        // device hundredths
        check(double(rng() % (std::uint64_t(1) << 53))); // whole numbers
        check(std::ldexp(double(rng() % (std::uint64_t(1) << 53)), int(rng() % 160) - 130));
        check(double(rng() % 100'000) * std::pow(10.0, int(rng() % 50) - 25));
    }
    EXPECT_EQ(0, wrong);
}

} // namespace
