// The folder the report and export benchmarks time their commands on: `cases` tests of
// `samples` curve samples each, dated four weeks apart and more, of one patient.
#pragma once

#include "CurveFixture.h"
#include "cases/CaseRecord.h"

#include <cstdio>
#include <filesystem>
#include <string>

// `serials`: the tests come from three devices (SN0, SN1, SN2), as an export's Devices show.
inline void WriteBatchCaseFolder(const std::filesystem::path& folder, int cases, int samples,
                                 bool serials) {
    std::filesystem::create_directories(folder);
    for (int n = 1; n <= cases; ++n) {
        const GeneratedCurve curve = MakeExpirationCurve(samples, 3.0 + (n % 40) * 0.05, 8.0);
        CaseHeader h = DefaultCaseHeader();
        h.number = n;
        h.plausible = 1;
        h.stepVolume = curve.stepVolume;
        char date[32];
        std::snprintf(date, sizeof date, "%d-%02d-%02d 09:30", 2010 + n / 336 % 50, 1 + n / 28 % 12,
                      1 + n % 28);
        SetFieldText(h.dateTime, date);
        if (serials)
            SetFieldText(h.deviceSerial, "SN" + std::to_string(n % 3));
        const std::string name = std::to_string(n) + ".dt";
        SetFieldText(h.fileName, name);
        WriteCaseHeader(folder, h);
        AppendCaseResults(folder, name,
                          CaseResults{3.5, 2.9, 7.8, 82, 6.5, 4.2, 2.0, 3.6, samples, 0});
        for (const CurveSample& s : curve.samples)
            AppendCurveSample(folder, name, s);
    }
}
