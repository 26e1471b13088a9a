#include "export/FhirCaseExport.h"

#include "base/IniFile.h"
#include "base/NameUuid.h"
#include "cases/CaseDate.h"
#include "reports/ReportCasesKey.h"
#include "reports/ReportPdfExport.h"
#include "users/DiagnosisArchive.h"
#include "users/TestMarkArchive.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <charconv>
#include <cstdlib>
#include <ctime>
#include <map>
#include <set>
#include <system_error>
#include <thread>
#include <utility>

namespace {

// A case file is never larger than its blocks and the most samples a test can have.
constexpr std::uintmax_t kCaseFileMaxBytes =
    kCaseSamplesOffset + kMaxCurveSamples * kCurveSampleSize;

// What the report of one case is made from: the file as stored and the kept diagnosis. A change
// of either after a post makes the report amended. The file enters as its header and the test's
// identifier, whose digest covers the rest of it, so that the curve is hashed once, not twice.
std::string ContentHash(const std::string& fileBytes, const std::string& testIdentifier,
                        const DiagnosisNote& note, const PatientIdentity& identity) {
    std::string content = fileBytes.substr(0, kCaseHeaderSize) + "\n" + testIdentifier + "\n" +
                          note.physician + "\n" + FormatDiagnosisDate(note.date) + "\n" +
                          note.result;
    // A corrected MRN, name or birth date (which ages the GLI values) corrects the report too;
    // without one the hash is what it was before identities were kept.
    if (identity != PatientIdentity{})
        content += "\n" + identity.mrn + "\n" + identity.givenName + "\n" + identity.familyName +
                   "\n" + (identity.birthDate ? BirthDateText(*identity.birthDate) : "");
    const Sha1Digest digest = Sha1(content);
    return HexText(digest);
}

// What the user database holds for one case's report: looked up on the thread that owns the
// connection, before the case is made.
struct KeptForCase {
    TestPhase phase = TestPhase::Baseline;
    std::string casesKey;
    DiagnosisNote note;
    std::optional<FhirPostRecord> posted;
};

struct Looked {
    std::optional<KeptForCase> kept;
    std::string failure;
};

Looked LookUp(const FhirExportRequest& r, const TestMarkMap& marks, int index) {
    if (index < 0 || static_cast<std::size_t>(index) >= r.cases.size())
        return {std::nullopt, "no case " + std::to_string(index)};
    const CaseEntry& e = r.cases[static_cast<std::size_t>(index)];
    if (!IsPlainFileName(e.fileName))
        return {std::nullopt, e.fileName + ": not a file of the case folder"};
    // The diagnosis kept for the case's own page, or an empty one dated on the day of the test,
    // so that the PDF never depends on the day it is made.
    KeptForCase kept;
    kept.phase = marks.MarkOf(e).phase;
    kept.casesKey = ReportCasesKey(r.cases, {ReportMode::CasesOnly, {index}});
    const CaseDateTime d = ParseCaseDateFields(FieldText(e.header.dateTime));
    kept.note = ClearedDiagnosisNote({d.year, d.month, d.day});
    if (r.diagnoses) {
        const KeptDiagnosis found = r.diagnoses->FindReportDiagnosis(r.userId, kept.casesKey);
        if (found.failed)
            return {std::nullopt, e.fileName + ": the diagnosis kept for it could not be read"};
        if (found.note)
            kept.note = *found.note;
    }
    if (r.posts) {
        const KeptFhirPost found = r.posts->FindFhirPost(r.userId, kept.casesKey);
        // Sent as final, a corrected report would be taken for the one the server has.
        if (found.failed)
            return {std::nullopt, e.fileName + ": what was posted of it could not be read"};
        kept.posted = found.record;
    }
    return {std::move(kept), {}};
}

struct PreparedCase {
    std::optional<FhirCase> c;
    std::string failure;
    FhirPostNote posted;
};

// The case's file, its page and its status; touches no database, so cases are made in parallel.
PreparedCase MakeCase(const FhirExportRequest& r, int index, const KeptForCase& kept,
                      const LanguageTable& texts) {
    const CaseEntry& e = r.cases[static_cast<std::size_t>(index)];
    RegularFileBytes file = ReadRegularFile(r.caseFolder / e.fileName, kCaseFileMaxBytes);
    if (file.problem != FileProblem::None)
        return {std::nullopt,
                e.fileName + ": " +
                    (file.error ? file.error.message() : std::string("cannot be read")),
                {}};
    const ReportData data{.settings = r.settings,
                          .texts = texts,
                          .userName = r.userName,
                          .userId = r.userId,
                          .caseFolder = r.caseFolder,
                          .cases = r.cases,
                          .selection = {ReportMode::CasesOnly, {index}},
                          .diagnosis = kept.note,
                          .identity = r.identity};
    std::string error;
    std::optional<std::vector<std::uint8_t>> pdf = RenderReportPdf(data, error);
    if (!pdf)
        return {std::nullopt, e.fileName + ": the report could not be made: " + error, {}};

    FhirCase c{.entry = e,
               .fileBytes = std::move(file.bytes),
               .pdf = std::move(*pdf),
               .pdfTitle = ReportPdfInfo(data).title,
               .physician = kept.note.physician,
               .diagnosis = kept.note.result,
               .status = FhirReportStatus::Final,
               .phase = kept.phase};
    std::string testIdentifier = FhirTestIdentifier(c);
    const std::string hash = ContentHash(c.fileBytes, testIdentifier, kept.note, r.identity);
    if (kept.posted && (kept.posted->contentHash != hash || kept.posted->status == "amended"))
        c.status = FhirReportStatus::Amended;
    FhirPostNote posted{kept.casesKey,
                        {.testIdentifier = std::move(testIdentifier),
                         .contentHash = hash,
                         .status = c.status == FhirReportStatus::Amended ? "amended" : "final",
                         .postedAt = r.issued}};
    return {std::move(c), {}, std::move(posted)};
}

// Threads that make cases side by side: composing a page and its PDF is most of an export's
// time, and each case is made alone; the writer takes them in order. Each maker's heap holds a
// case's page at a time (about 1 MiB), so eleven at most keep an export of any size near 40 MiB.
unsigned MakerThreads() {
    return std::clamp(std::thread::hardware_concurrency(), 1u, 11u);
}

FhirPatient PatientOf(const FhirExportRequest& r, const std::string& idSystem) {
    return {idSystem, r.userId, r.userName, r.identity, r.settings.fhirMrnSystem};
}

// Without a system of its own database the user IDs of this installation would meet those of
// every other one on the server under a shared system.
constexpr const char* kNoIdSystem =
    "the user database has no identifier system for user IDs, and FHIRIDSYSTEM is not set";

// Every set of the sessions of the chosen cases' days whose tests are all among the chosen ones
// (a set sent without some of its tests would carry grades the Bundle cannot show how they
// came), oldest day first. One day at a time, so that only the sets themselves are kept.
std::vector<FhirSet> SetsOf(const FhirExportRequest& r, const TestMarkMap& marks) {
    std::set<std::string> chosen;
    std::set<std::string> days;
    for (int index : r.chosen)
        if (index >= 0 && static_cast<std::size_t>(index) < r.cases.size()) {
            const CaseEntry& e = r.cases[static_cast<std::size_t>(index)];
            chosen.insert(e.fileName);
            days.insert(FieldText(e.header.dateTime).substr(0, 10));
        }
    std::map<std::string, CaseList> byDay; // every test of those days, in list order
    for (const CaseEntry& e : r.cases)
        if (const std::string day = FieldText(e.header.dateTime).substr(0, 10); days.count(day))
            byDay[day].push_back(e);
    std::vector<FhirSet> sets;
    for (const auto& [day, list] : byDay)
        for (const SetGrade& set : GradeSessionOf(r.caseFolder, list, day, &marks))
            if (!set.fileNames.empty() &&
                std::all_of(set.fileNames.begin(), set.fileNames.end(),
                            [&](const std::string& f) { return chosen.count(f) > 0; }))
                sets.push_back(FhirSetOf(set));
    return sets;
}

TestMarkMap MarksOf(const FhirExportRequest& r) {
    return r.marks ? r.marks->LoadTestMarks(r.userId) : TestMarkMap();
}

FhirExportOptions OptionsOf(const FhirExportRequest& r, const TestMarkMap& marks) {
    FhirExportOptions options;
    options.sets = SetsOf(r, marks);
    options.gli = r.settings.gli == 1;
    options.texts = &r.texts;
    options.hospital = r.settings.hospital;
    options.issued = r.issued;
    return options;
}

} // namespace

FhirExportBuilt BuildFhirExport(const FhirExportRequest& r) {
    const std::string idSystem = FhirIdSystemOf(r.settings.fhirIdSystem, r.databaseIdSystem);
    if (idSystem.empty())
        return {std::nullopt, kNoIdSystem, {}};
    std::vector<FhirCase> cases;
    FhirExportBuilt built;
    const TestMarkMap marks = MarksOf(r);
    for (int index : r.chosen) {
        Looked looked = LookUp(r, marks, index);
        if (!looked.kept)
            return {std::nullopt, looked.failure, {}};
        PreparedCase p = MakeCase(r, index, *looked.kept, r.texts);
        if (!p.c)
            return {std::nullopt, p.failure, {}};
        cases.push_back(std::move(*p.c));
        built.posted.push_back(std::move(p.posted));
    }
    built.json = FhirBundleJson(PatientOf(r, idSystem), cases, OptionsOf(r, marks));
    return built;
}

FhirExportStreamed StreamFhirExport(const FhirExportRequest& r, FhirBundleWriter::Sink sink) {
    FhirExportStreamed streamed;
    const auto failed = [&](std::string why) {
        streamed.failure = std::move(why);
        streamed.posted.clear();
        return streamed;
    };
    const std::string idSystem = FhirIdSystemOf(r.settings.fhirIdSystem, r.databaseIdSystem);
    if (idSystem.empty())
        return failed(kNoIdSystem);
    // The head needs every case's header: the list has them without reading a file.
    std::vector<const CaseHeader*> headers;
    for (int index : r.chosen) {
        if (index < 0 || static_cast<std::size_t>(index) >= r.cases.size())
            return failed("no case " + std::to_string(index));
        headers.push_back(&r.cases[static_cast<std::size_t>(index)].header);
    }
    const TestMarkMap marks = MarksOf(r);
    FhirBundleWriter writer(std::move(sink), PatientOf(r, idSystem), headers, OptionsOf(r, marks));
    // Cases are made side by side while the calling thread looks them up in the user database
    // and writes them out in order; at most `window` cases are between lookup and output, so
    // memory holds a handful of cases whatever their number.
    const unsigned threads = MakerThreads();
    const std::size_t window = threads + 2, n = r.chosen.size();
    struct Made {
        std::optional<FhirCaseEntries> entries;
        std::string failure;
        FhirPostNote posted;
        bool ready = false;
    };
    std::vector<std::optional<KeptForCase>> kept(window);
    std::vector<Made> made(window);
    std::mutex mutex;
    std::condition_variable changed;
    std::size_t lookedUp = 0, taken = 0, written = 0;
    bool stop = false;
    const auto make = [&](std::size_t i, const LanguageTable& texts) {
        PreparedCase p = MakeCase(r, r.chosen[i], *kept[i % window], texts);
        Made m;
        if (p.c)
            m = {std::as_const(writer).Prepare(*p.c), {}, std::move(p.posted), true};
        else
            m = {std::nullopt, std::move(p.failure), {}, true};
        const std::lock_guard lock(mutex);
        made[i % window] = std::move(m);
        changed.notify_all();
    };
    const auto work = [&] {
        // A table of the thread's own: a page looks up a hundred texts, and one shared table
        // would have every thread wait for its lock.
        const LanguageTable texts = r.texts.Snapshot();
        for (;;) {
            std::size_t i;
            {
                std::unique_lock lock(mutex);
                changed.wait(lock, [&] { return stop || taken < lookedUp; });
                if (stop)
                    return;
                i = taken++;
            }
            make(i, texts);
        }
    };
    std::vector<std::jthread> helpers;
    // Stops and joins the makers on every way out.
    struct Stopper {
        std::mutex& mutex;
        std::condition_variable& changed;
        bool& stop;
        std::vector<std::jthread>& helpers;
        ~Stopper() {
            {
                const std::lock_guard lock(mutex);
                stop = true;
            }
            changed.notify_all();
            helpers.clear();
        }
    } stopper{mutex, changed, stop, helpers};
    for (unsigned t = 0; t < threads && t < n; ++t) {
        try {
            helpers.emplace_back(work);
        } catch (const std::system_error&) {
            break; // no thread to be had: the ones running, and this one, do the rest
        }
    }
    while (written < n) {
        // The database is read on this thread only, a window ahead of the output.
        while (lookedUp < n && lookedUp < written + window) {
            Looked looked = LookUp(r, marks, r.chosen[lookedUp]);
            if (!looked.kept)
                return failed(looked.failure);
            const std::lock_guard lock(mutex);
            kept[lookedUp % window] = std::move(looked.kept);
            ++lookedUp;
            changed.notify_all();
        }
        Made m;
        {
            std::unique_lock lock(mutex);
            if (helpers.empty() && taken == written) {
                ++taken;
                lock.unlock();
                make(written, r.texts);
                lock.lock();
            }
            changed.wait(lock, [&] { return made[written % window].ready; });
            m = std::move(made[written % window]);
            made[written % window] = Made{};
        }
        ++written;
        if (!m.entries)
            return failed(m.failure);
        if (!writer.Add(*m.entries))
            return failed("cannot write the output");
        streamed.posted.push_back(std::move(m.posted));
    }
    if (!writer.Finish())
        return failed("cannot write the output");
    streamed.ok = true;
    streamed.entries = writer.entries();
    return streamed;
}

bool KeepFhirPosts(FhirPostArchive& posts, int userId, const std::vector<FhirPostNote>& posted) {
    bool all = true;
    for (const FhirPostNote& n : posted)
        if (!n.casesKey.empty() && !posts.StoreFhirPost(userId, n.casesKey, n.record))
            all = false;
    return all;
}

std::string FhirInstantNow() {
    std::time_t t = std::time(nullptr);
    if (const char* epoch = std::getenv("SOURCE_DATE_EPOCH"); epoch && *epoch) {
        long long seconds = 0;
        const char* end = epoch + std::char_traits<char>::length(epoch);
        if (const auto [at, ec] = std::from_chars(epoch, end, seconds);
            ec == std::errc() && at == end && seconds >= 0)
            t = static_cast<std::time_t>(seconds);
    }
    std::tm utc{};
    gmtime_r(&t, &utc);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return buf;
}
