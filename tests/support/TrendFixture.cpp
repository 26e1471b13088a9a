/*
 * Builds case entries for trend tests from a date-time text and one FEV1 value, and switches the
 * process's time zone for a scope. The list numbers its cases from 1 in the order given.
 */
#include "TrendFixture.h"

#include <QByteArray>
#include <QtGlobal>
#include <cstdlib>
#include <ctime>
#include <vector>

CaseEntry MakeTrendCase(const TrendCase& c, int number) {
    CaseEntry e;
    e.header = DefaultCaseHeader();
    e.header.number = number;
    e.header.plausible = 1;
    SetFieldText(e.header.dateTime, c.dateTime);
    e.fileName = std::to_string(number) + ".dt";
    SetFieldText(e.header.fileName, e.fileName);
    e.results.fev1 = c.fev1;
    e.results.fvc = c.fev1 + 1.0;
    e.results.pef = c.fev1 * 2.5;
    // For an FEV1 of 3.0 the FVC is 4.0 and this gives 75.
    e.results.fev1Pct = c.fev1 * 100.0 / e.results.fvc;
    e.results.fef25 = c.fev1 * 2.0;
    e.results.fef50 = 0; // as every downloaded case stores it
    e.results.fef75 = c.fev1 * 0.5;
    e.results.fef2575 = c.fev1 * 1.2;
    return e;
}

CaseList TrendCases(std::initializer_list<TrendCase> oldestFirst) {
    CaseList list;
    int number = 1;
    for (const TrendCase& c : oldestFirst)
        list.insert(list.begin(), MakeTrendCase(c, number++));
    return list;
}

ScopedTimeZone::ScopedTimeZone(const char* zone) {
    // Copied before TZ changes, which may invalidate the pointer; old_ stays empty when TZ was
    // unset.
    if (const char* old = std::getenv("TZ"))
        old_ = old;
    // Qt's call, as in ScopedEnv: Qt Test's watchdog thread reads the environment meanwhile.
    qputenv("TZ", QByteArray(zone));
    tzset();
}

ScopedTimeZone::~ScopedTimeZone() {
    if (old_)
        qputenv("TZ", QByteArray(old_->c_str()));
    else
        qunsetenv("TZ");
    tzset();
}
