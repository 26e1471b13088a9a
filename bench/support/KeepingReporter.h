// The console reporter of Google Benchmark that also keeps each benchmark's mean real time, so a
// benchmark's main can compare them and give its verdict; with repetitions it keeps every run.
#pragma once

#include "KeptFigures.h"

#include <benchmark/benchmark.h>
#include <map>
#include <string>
#include <vector>

class KeepingReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> millis; // by function name; the last run
    std::map<std::string, double> micros;
    std::map<std::string, std::vector<double>> runs; // milliseconds of every repetition

    void ReportRuns(const std::vector<Run>& reported) override {
        for (const Run& r : reported) {
            if (r.error_occurred || r.run_type != Run::RT_Iteration)
                continue;
            const double seconds =
                r.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(r.time_unit);
            millis[r.run_name.function_name] = seconds * 1e3;
            micros[r.run_name.function_name] = seconds * 1e6;
            runs[r.run_name.function_name].push_back(seconds * 1e3);
        }
        ConsoleReporter::ReportRuns(reported);
    }
};
