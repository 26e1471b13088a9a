// Stores the tests of one download in a case folder. A test is written under its hidden name
// (PendingCase: one descriptor per test, made by its first results, the samples appended, header
// and results written at its end) and becomes "<n>.dt" at its end, unless the folder holds the
// same test already (StoredTests): then the hidden file is removed and its number is free for the
// next test. The comparison and the store happen under the folder's lock, so two downloads into
// one folder store a test once. A block that cannot be written marks the download failed and its
// test is written no further; the caller stops and removes the unfinished test.
#pragma once

#include "cases/CaseRecord.h"
#include "cases/PendingCase.h"
#include "cases/StoredTests.h"

#include <chrono>
#include <filesystem>
#include <optional>
#include <system_error>

class CaseWriter {
public:
    // Start of a download into `caseFolder`: counters and the failure cleared, numbering
    // continues after `highestCaseNumber`, the folder's stored tests are read for the comparison,
    // the folder is opened for the download.
    void Open(const std::filesystem::path& caseFolder, int highestCaseNumber);
    // How long a store waits for the folder's lock (kFolderLockWait; tests shorten it). A lock
    // not had in that time, or a lock file that cannot be used, is a failed write: nothing is
    // stored unlocked.
    void SetLockWait(std::chrono::milliseconds wait) { lockWait_ = wait; }
    // End of a download (whatever the outcome): the folder is closed. A hidden file still open is
    // left for the next download's sweep.
    void Close();

    // A new test: the next number that no file of the folder holds. A test started before and not
    // ended is removed. No number left is a write failure.
    void StartCase();
    // The open test's first results: its hidden file is made (later calls do nothing).
    void BeginFile();
    // One curve sample, appended to the open test's hidden file once that was made; samples
    // reach the file in blocks (PendingCase), at the latest at FlushSamples or the test's end.
    void AppendSample(const CurveSample& sample);
    // Writes the open test's samples received so far: the download does after each read.
    void FlushSamples();
    // The device ended the open test: `header` (its number and file name given here) and
    // `results` are written and the file is stored as "<n>.dt", or removed when the folder holds
    // the test already. A test ended before its file was made is counted as kept, with no file.
    void EndCase(const CaseHeader& header, const CaseResults& results);
    // The device ended the transfer: a test started and not ended is removed.
    void EndTransfer();
    // Removes the hidden file of the test that was started and not ended; true when one went.
    bool RemoveUnfinishedCase();

    const std::filesystem::path& caseFolder() const { return folder_; }
    // The number of the last test started (or stored).
    int caseNumber() const { return caseNumber_; }
    // Tests ended during this download and stored as new case files.
    int casesKept() const { return casesKept_; }
    // Tests ended during this download that the folder held already: not stored.
    int casesAlreadyStored() const { return casesAlreadyStored_; }
    // The number of a test that was started and not yet ended; only its file may be partial.
    std::optional<int> unfinishedCase() const {
        return caseOpen_ ? std::optional<int>(caseNumber_) : std::nullopt;
    }
    // Set when a block could not be written during this download; the download must stop.
    bool writeFailed() const { return writeFailed_; }
    // Why the first failed write of this download failed (empty when nothing failed).
    std::error_code writeError() const { return writeError_; }

private:
    void NoteWrite(const WriteResult& r);
    void DiscardOpenCase();

    std::filesystem::path folder_;
    int caseNumber_ = 0;
    int casesKept_ = 0;
    int casesAlreadyStored_ = 0;
    StoredTests stored_;
    bool caseOpen_ = false;    // started and not ended
    bool caseBroken_ = false;  // a block of the open test failed; write nothing more of it
    bool fileStarted_ = false; // the open test's hidden file was begun (by its first results)
    DownloadFolder target_;    // the folder, open from Open to Close
    PendingCase pending_;      // the open test's hidden file
    bool writeFailed_ = false;
    std::error_code writeError_;
    std::chrono::milliseconds lockWait_ = kFolderLockWait;
};
