// Where what was posted to the FHIR server is kept, per report: the test's identifier, the content
// hash of what was sent, whether it went out final or amended, and when. Keyed by the user's ID
// and the report's cases (ReportCasesKey), as the kept diagnoses are, so that the export knows a
// report whose patient data or diagnosis changed after a post and sends it again as amended.
// The user database keeps it; tests keep it in memory.
#pragma once

#include <optional>
#include <string>

struct FhirPostRecord {
    std::string testIdentifier;
    std::string contentHash; // hexadecimal SHA-1 of what the report was made from
    std::string status;      // "final" or "amended"
    std::string postedAt;    // the instant of the post, "yyyy-mm-ddThh:mm:ssZ"
};

// What a look for a report's post found.
struct KeptFhirPost {
    std::optional<FhirPostRecord> record; // none when the report was never posted
    bool failed = false;                  // it could not be read; the failure was shown
};

class FhirPostArchive {
public:
    virtual ~FhirPostArchive() = default;
    virtual KeptFhirPost FindFhirPost(int userId, const std::string& casesKey) = 0;
    // Keeps the record in place of any earlier one; false (the failure shown) when not kept.
    virtual bool StoreFhirPost(int userId, const std::string& casesKey,
                               const FhirPostRecord& record) = 0;
};
