// min / median / max of a benchmark's runs, for the figures a benchmark prints and judges.
#pragma once

#include <algorithm>
#include <vector>

struct KeptFigures {
    double min = 0, median = 0, max = 0;
    KeptFigures() = default;
    explicit KeptFigures(std::vector<double> values) {
        if (values.empty())
            return;
        std::sort(values.begin(), values.end());
        min = values.front();
        max = values.back();
        const std::size_t n = values.size();
        median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    }
};
