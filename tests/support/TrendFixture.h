// Case lists for trend tests: cases given oldest first by date-time text and FEV1, made into a
// newest-first list as the folder scan makes it, and a time zone fixed for one scope.
#pragma once

#include "cases/CaseStore.h"

#include <initializer_list>
#include <optional>
#include <string>

struct TrendCase {
    const char* dateTime;
    double fev1 = 3.0; // l; FVC is FEV1 + 1 l, the flows follow from it
};

CaseEntry MakeTrendCase(const TrendCase& c, int number);
// The cases in the order given, reversed: the first one given is the oldest.
CaseList TrendCases(std::initializer_list<TrendCase> oldestFirst);

// Sets TZ and re-reads the zone; the previous zone comes back at the end of the scope.
class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const char* zone);
    ~ScopedTimeZone();
    ScopedTimeZone(const ScopedTimeZone&) = delete;
    ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

private:
    std::optional<std::string> old_;
};
