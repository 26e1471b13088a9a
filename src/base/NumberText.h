// Numbers as the listings of the command-line tool print them: the text printf's "%.17g" gives in
// the C locale (17 significant digits, enough to read the double back exactly), made without
// printf, which spends most of a listing's time in its multi-precision digits.
#pragma once

#include <string>

// Room for every text FormatG17To writes ("-2.2250738585072014e-308" and the like).
inline constexpr int kG17MaxChars = 32;

// Writes the text of v at out (no terminating zero) and returns its end.
char* FormatG17To(char* out, double v);
std::string FormatG17(double v);
