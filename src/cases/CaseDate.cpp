#include "cases/CaseDate.h"

#include <ctime>

namespace {

CaseDateTime CivilFromDays(std::int64_t z) {
    const CivilDate c = CivilDateFromDays(z);
    CaseDateTime out;
    out.year = c.year;
    out.month = c.month;
    out.day = c.day;
    return out;
}

// "%Y-%m-%d %H:%M" of fields that are already in range (years 1000-9999), without the locale.
std::string FormatDate(const CaseDateTime& d) {
    char buf[17];
    auto put = [&](int pos, int value, int digits) {
        for (int k = digits - 1; k >= 0; --k, value /= 10)
            buf[pos + k] = static_cast<char>('0' + value % 10);
    };
    put(0, d.year, 4);
    buf[4] = '-';
    put(5, d.month, 2);
    buf[7] = '-';
    put(8, d.day, 2);
    buf[10] = ' ';
    put(11, d.hour, 2);
    buf[13] = ':';
    put(14, d.minute, 2);
    return std::string(buf, 16);
}

} // namespace

int LeadingNumber(std::string_view text, std::size_t pos, std::size_t width) {
    if (pos >= text.size())
        return 0;
    std::string_view s = text.substr(pos, width);
    std::size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || (s[i] >= '\t' && s[i] <= '\r')))
        ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
        negative = s[i++] == '-';
    int value = 0;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i)
        value = value * 10 + (s[i] - '0'); // at most four digits: no overflow
    return negative ? -value : value;
}

std::int64_t DaysFromCivil(std::int64_t y, int m, int d) {
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy =
        (153 * static_cast<unsigned>(m + (m > 2 ? -3 : 9)) + 2) / 5 + static_cast<unsigned>(d) - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

CivilDate CivilDateFromDays(std::int64_t z) {
    CivilDate out;
    out.weekday = static_cast<int>(((z % 7) + 7 + 4) % 7); // 1970-01-01 was a Thursday
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    out.day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    out.month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    out.year = static_cast<int>(static_cast<std::int64_t>(yoe) + era * 400 + (out.month <= 2));
    return out;
}

CaseDateTime ParseCaseDateFields(std::string_view text) {
    if (text.empty())
        return {2000, 1, 1, 8, 0};
    CaseDateTime d;
    d.year = LeadingNumber(text, 0, 4);
    d.month = LeadingNumber(text, 5, 2);
    d.day = LeadingNumber(text, 8, 2);
    d.hour = LeadingNumber(text, 11, 2);
    d.minute = LeadingNumber(text, 14, 2);
    if (d.year < 1970 || d.year > 2038)
        d.year = 2000;
    if (d.month < 1 || d.month > 12)
        d.month = 1;
    if (d.day < 1 || d.day > 31)
        d.day = 1;
    if (d.hour < 0 || d.hour > 23)
        d.hour = 0;
    if (d.minute < 0 || d.minute > 60)
        d.minute = 0;
    return d;
}

CaseDateTime RollOverCaseDate(const CaseDateTime& d) {
    const std::int64_t minutes = CaseDateKey(d);
    const std::int64_t days = minutes >= 0 ? minutes / 1440 : (minutes - 1439) / 1440;
    CaseDateTime out = CivilFromDays(days);
    const auto inDay = static_cast<int>(minutes - days * 1440);
    out.hour = inDay / 60;
    out.minute = inDay % 60;
    return out;
}

std::int64_t CaseDateKey(const CaseDateTime& d) {
    // Days past the month's end and minutes past the hour count on, as the roll-over does.
    return (DaysFromCivil(d.year, d.month, 1) + d.day - 1) * 1440 + d.hour * 60 + d.minute;
}

CaseDateNormaliser::CaseDateNormaliser() {
#ifdef _WIN32
    _tzset();
#else
    tzset(); // localtime_r below does not reread the zone by itself
#endif
}

NormalisedCaseDate CaseDateNormaliser::operator()(std::string_view text) {
    const CaseDateTime fields = ParseCaseDateFields(text);
#ifndef _WIN32
    // mktime rolls days and minutes over by plain calendar arithmetic, and for a local time that
    // exists it keeps it as it is. So when some instant shows exactly the rolled-over fields in
    // local time, they are mktime's answer. Two guesses of the zone offset find that instant
    // except near a change of offset, which mktime then decides.
    const CaseDateTime rolled = RollOverCaseDate(fields);
    const std::int64_t wall = CaseDateKey(rolled) * 60;
    for (int attempt = 0; attempt < 2; ++attempt) {
        const auto t = static_cast<std::time_t>(wall - offset_);
        std::tm lt{};
        if (!localtime_r(&t, &lt))
            break;
        const CaseDateTime shown{lt.tm_year + 1900, lt.tm_mon + 1, lt.tm_mday, lt.tm_hour,
                                 lt.tm_min};
        if (shown == rolled && lt.tm_sec == 0)
            return {FormatDate(rolled), CaseDateKey(rolled)};
        offset_ = CaseDateKey(shown) * 60 + lt.tm_sec - static_cast<std::int64_t>(t);
    }
#endif
    std::tm tm{};
    tm.tm_year = fields.year - 1900;
    tm.tm_mon = fields.month - 1;
    tm.tm_mday = fields.day;
    tm.tm_hour = fields.hour;
    tm.tm_min = fields.minute;
    tm.tm_sec = 0;
    tm.tm_isdst = -1; // the system decides whether daylight saving applies
    CaseDateTime result;
    if (std::mktime(&tm) != static_cast<std::time_t>(-1))
        result = {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min};
    else
        result = RollOverCaseDate(fields);
    return {FormatDate(result), CaseDateKey(result)};
}

NormalisedCaseDate NormaliseCaseDate(std::string_view text) {
    return CaseDateNormaliser()(text);
}
