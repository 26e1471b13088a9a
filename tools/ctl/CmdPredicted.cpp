// kx30ctl predicted: the predicted set for a patient given on the command line.
#include "CtlCommand.h"
#include "eval/CaseDisplayText.h"
#include "eval/PredictedValues.h"

#include <array>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr const char* kUsage =
    "  predicted --standard S --sex X --age A --height H --weight W --nation N\n"
    "      the eight predicted values (FVC, FEV1, PEF, FEV1%, FEF25, FEF50, FEF75, FEF2575),\n"
    "      one \"NAME<TAB>value\" line each; S 1 ERS, 2 Knudson, 3 USA, 4 device set, other\n"
    "      values the adult male ERS set; X 1 male, 0 female; A years, H cm, W kg; N 0..9";

std::optional<std::int32_t> ParseInt32(std::string_view text) {
    std::int32_t v = 0;
    const char* end = text.data() + text.size();
    const auto r = std::from_chars(text.data(), end, v);
    if (text.empty() || r.ec != std::errc() || r.ptr != end)
        return std::nullopt;
    return v;
}

int Fail(const std::string& message) {
    std::fprintf(stderr, "kx30ctl predicted: %s\n%s\n", message.c_str(), kUsage);
    return kExitUsage;
}

int Run(const std::vector<std::string>& args) {
    struct Option {
        std::string_view name;
        std::int32_t CaseHeader::*field;
        bool seen = false;
    };
    std::array<Option, 6> options{{{"--standard", &CaseHeader::standard},
                                   {"--sex", &CaseHeader::sex},
                                   {"--age", &CaseHeader::age},
                                   {"--height", &CaseHeader::height},
                                   {"--weight", &CaseHeader::weight},
                                   {"--nation", &CaseHeader::nation}}};
    CaseHeader header;
    for (std::size_t i = 0; i < args.size(); i += 2) {
        Option* opt = nullptr;
        for (auto& o : options)
            if (o.name == args[i])
                opt = &o;
        if (!opt)
            return Fail("unknown argument '" + args[i] + "'");
        if (opt->seen)
            return Fail(std::string(opt->name) + " given twice");
        if (i + 1 >= args.size())
            return Fail(std::string(opt->name) + " needs a value");
        const auto v = ParseInt32(args[i + 1]);
        if (!v)
            return Fail(std::string(opt->name) + " needs a whole number, not '" + args[i + 1] +
                        "'");
        header.*(opt->field) = *v;
        opt->seen = true;
    }
    for (const auto& o : options)
        if (!o.seen)
            return Fail(std::string(o.name) + " is missing");

    const PredictedSet set = PredictedFor(header);
    for (int s = 0; s < kSlotCount; ++s)
        std::printf("%s\t%s\n", std::string(kSlotNames[s]).c_str(), FormatG17(set[s]).c_str());
    return kExitOk;
}

const CtlRegistration reg{"predicted", kUsage, Run};

} // namespace
