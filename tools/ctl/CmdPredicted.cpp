// kx30ctl predicted: the predicted set for a patient given on the command line, or with --gli the
// GLI Global values.
#include "CtlCommand.h"
#include "base/LanguageTable.h"
#include "eval/CaseDisplayText.h"
#include "eval/GliText.h"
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
    "      values the adult male ERS set; X 1 male, 0 female; A years, H cm, W kg; N 0..9\n"
    "  predicted --gli --sex X --age A --height H [--fev1 L --fvc L]\n"
    "      the GLI Global 2022 values GLI_PRED_ and GLI_LLN_ of FEV1, FVC and FEV1FVC (a ratio);\n"
    "      with measured values also GLI_Z_ and INTERPRETATION. A years with a fraction (3..95),\n"
    "      H cm, L litres. Exit status 1 when the equations do not apply to the patient";

// Accepts the text only when the whole of it is a number in range: "170cm" stops at 'c', before
// end, and "3000000000" does not fit 32 bits. Leading blanks and a plus sign are refused as well.
std::optional<std::int32_t> ParseInt32(std::string_view text) {
    std::int32_t v = 0;
    const char* end = text.data() + text.size();
    const auto r = std::from_chars(text.data(), end, v);
    if (text.empty() || r.ec != std::errc() || r.ptr != end)
        return std::nullopt;
    return v;
}

// Returns the usage status so that callers can print and leave in one statement.
int Fail(const std::string& message) {
    std::fprintf(stderr, "kx30ctl predicted: %s\n%s\n", message.c_str(), kUsage);
    return kExitUsage;
}

// The decimal sign is a point whatever the locale: "4.5" is read, while "4,5" stops at the comma
// and is refused.
std::optional<double> ParseDouble(std::string_view text) {
    double v = 0;
    const char* end = text.data() + text.size();
    const auto r = std::from_chars(text.data(), end, v);
    if (text.empty() || r.ec != std::errc() || r.ptr != end)
        return std::nullopt;
    return v;
}

// Fills a table of options, checks it for gaps, then computes. All values are kept as double, as
// age and height may have fractions.
int RunGli(const std::vector<std::string>& args) {
    struct Option {
        std::string_view name;
        bool required;
        std::optional<double> value;
    };
    // The order matters: the code after the loop reads sex, age, height, FEV1 and FVC by the
    // indexes 0 to 4.
    std::array<Option, 5> options{{{"--sex", true, {}},
                                   {"--age", true, {}},
                                   {"--height", true, {}},
                                   {"--fev1", false, {}},
                                   {"--fvc", false, {}}}};
    for (std::size_t i = 0; i < args.size(); ++i) {
        // Run passes the arguments on unchanged, so the switch that led here turns up again, at
        // any place.
        if (args[i] == "--gli")
            continue;
        Option* opt = nullptr;
        for (auto& o : options)
            if (o.name == args[i])
                opt = &o;
        if (!opt)
            return Fail("unknown argument '" + args[i] + "' with --gli");
        // A filled value doubles as the mark that the option was seen.
        if (opt->value)
            return Fail(std::string(opt->name) + " given twice");
        if (i + 1 >= args.size())
            return Fail(std::string(opt->name) + " needs a value");
        // Steps onto the value; the loop's own increment then moves to the next option.
        ++i;
        if (opt->name == "--sex") {
            const auto sex = ParseInt32(args[i]);
            if (!sex)
                return Fail("--sex needs a whole number, not '" + args[i] + "'");
            // Parsed as a whole number first, so "0.5" is refused. A double holds any 32-bit
            // integer exactly, so the cast back below loses nothing.
            opt->value = *sex;
        } else {
            opt->value = ParseDouble(args[i]);
            if (!opt->value)
                return Fail(std::string(opt->name) + " needs a number, not '" + args[i] + "'");
        }
    }
    for (const auto& o : options)
        if (o.required && !o.value)
            return Fail(std::string(o.name) + " is missing");
    // Exactly one of the two present is an error. After this check, testing options[3] alone is
    // enough to know that both are there.
    if (options[3].value.has_value() != options[4].value.has_value())
        return Fail("--fev1 and --fvc go together");

    const auto sex = static_cast<std::int32_t>(*options[0].value);
    // The three dereferences rely on the check for missing required options above.
    const std::optional<GliReference> ref =
        GliGlobalReference(sex, *options[1].value, *options[2].value);
    // The arguments were well formed but the patient lies outside the equations, hence the failure
    // status and no usage text.
    if (!ref) {
        std::fprintf(stderr, "kx30ctl predicted: no GLI value: the equations hold for sex 0 or 1, "
                             "age 3 to 95 years and a positive height\n");
        return kExitFailure;
    }
    // Without measured values there are no z-scores: a zero FVC and FEV1 are no measurement.
    CaseResults measured;
    if (options[3].value) {
        measured.fev1 = *options[3].value;
        measured.fvc = *options[4].value;
    }
    const GliCaseValues v = GliEvaluate(*ref, measured);
    std::fputs(GliLines(v, LanguageTable()).c_str(), stdout);
    return kExitOk;
}

// Looks for --gli first, because the two forms take different options: --height is read as a whole
// number here but may have a fraction there.
int Run(const std::vector<std::string>& args) {
    for (const std::string& a : args)
        if (a == "--gli")
            return RunGli(args);
    struct Option {
        std::string_view name;
        // A pointer to member lets one loop fill six different fields of the header.
        std::int32_t CaseHeader::*field;
        // Needed because 0 is a valid value, for instance for --sex, so the field cannot show
        // whether it was given.
        bool seen = false;
    };
    std::array<Option, 6> options{{{"--standard", &CaseHeader::standard},
                                   {"--sex", &CaseHeader::sex},
                                   {"--age", &CaseHeader::age},
                                   {"--height", &CaseHeader::height},
                                   {"--weight", &CaseHeader::weight},
                                   {"--nation", &CaseHeader::nation}}};
    CaseHeader header;
    // Arguments are read in pairs, so args[i] is always in the place of a name and args[i + 1] its
    // value. An odd count is caught at the last name.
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
        // Stored without a range check; the usage text gives a meaning to other values of
        // --standard too.
        header.*(opt->field) = *v;
        opt->seen = true;
    }
    for (const auto& o : options)
        if (!o.seen)
            return Fail(std::string(o.name) + " is missing");

    // Only the six fields given are set in the header; the rest keep their initial values.
    const PredictedSet set = PredictedFor(header);
    // One line per slot, names and values matched by index. The name is copied into a string
    // because %s needs a terminated text.
    for (int s = 0; s < kSlotCount; ++s)
        std::printf("%s\t%s\n", std::string(kSlotNames[s]).c_str(), FormatG17(set[s]).c_str());
    return kExitOk;
}

const CtlRegistration reg{"predicted", kUsage, Run};

} // namespace
