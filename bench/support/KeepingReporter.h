// The console reporter of Google Benchmark that also keeps each benchmark's mean real time, so a
// benchmark's main can compare them and give its verdict.
#pragma once

#include <benchmark/benchmark.h>
#include <map>
#include <string>
#include <vector>

class KeepingReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> millis; // by function name
    std::map<std::string, double> micros;

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            if (r.error_occurred)
                continue;
            const double seconds =
                r.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(r.time_unit);
            millis[r.run_name.function_name] = seconds * 1e3;
            micros[r.run_name.function_name] = seconds * 1e6;
        }
        ConsoleReporter::ReportRuns(runs);
    }
};
