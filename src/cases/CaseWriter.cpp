#include "cases/CaseWriter.h"

#include <climits>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>

void CaseWriter::Open(const std::filesystem::path& caseFolder, int highestCaseNumber) {
    folder_ = caseFolder;
    caseNumber_ = highestCaseNumber;
    casesKept_ = 0;
    casesAlreadyStored_ = 0;
    pending_.Discard(target_); // a test left open by an earlier download
    caseOpen_ = false;
    caseBroken_ = false;
    fileStarted_ = false;
    writeFailed_ = false;
    writeError_.clear();
    // A folder that cannot be opened now is tried again by the first test; a lock file that
    // cannot be used stops the download before it stores anything.
    if (const std::error_code ec = target_.Open(caseFolder);
        ec && ec.category() == FolderLockCategory())
        NoteWrite({ec});
    target_.SetLockWait(lockWait_);
    stored_.Load(caseFolder);
}

void CaseWriter::Close() {
    // No file stays open between downloads; a hidden file still open is a stale one for the next
    // download's sweep.
    pending_.Release();
    target_.Close();
}

void CaseWriter::NoteWrite(const WriteResult& r) {
    if (!r) {
        if (!writeFailed_)
            writeError_ = r.error;
        writeFailed_ = true;
        caseBroken_ = true;
    }
}

// A test that can no longer be completed leaves no file behind.
void CaseWriter::DiscardOpenCase() {
    if (caseOpen_ && fileStarted_)
        pending_.Discard(target_);
    caseOpen_ = false;
    fileStarted_ = false;
}

void CaseWriter::StartCase() {
    DiscardOpenCase(); // started before and never ended
    if (caseNumber_ == INT_MAX) {
        // No number is left for a new file in this folder.
        NoteWrite({std::make_error_code(std::errc::value_too_large)});
        return;
    }
    // A number taken meanwhile (another workstation on a shared folder) is passed over; the
    // commit takes the next free one again should it be taken before the test ends.
    if (!target_.isOpen())
        target_.Open(folder_); // the folder could not be opened at the start: tried again
    const auto taken = [this](int n) {
        struct stat st {};
        return ::fstatat(target_.fd(), (std::to_string(n) + ".dt").c_str(), &st,
                         AT_SYMLINK_NOFOLLOW) == 0;
    };
    do
        ++caseNumber_;
    while (caseNumber_ < INT_MAX && target_.isOpen() && taken(caseNumber_));
    caseOpen_ = true;
    caseBroken_ = false;
    fileStarted_ = false;
}

// The file begins with the header that the first results make room for; blocks before it would
// stand where the header belongs.
void CaseWriter::BeginFile() {
    if (!caseOpen_)
        return;
    // One file per test; header and results are written at its end.
    if (!caseBroken_ && !fileStarted_) {
        fileStarted_ = true;
        NoteWrite({pending_.Begin(target_, caseNumber_)});
    }
}

void CaseWriter::AppendSample(const CurveSample& sample) {
    if (caseOpen_ && fileStarted_ && !caseBroken_)
        NoteWrite({pending_.AppendSample(sample)});
}

void CaseWriter::FlushSamples() {
    if (caseOpen_ && fileStarted_ && !caseBroken_)
        NoteWrite({pending_.WriteSamples()});
}

void CaseWriter::EndCase(const CaseHeader& received, const CaseResults& results) {
    if (!caseOpen_)
        return;
    CaseHeader header = received;
    header.number = caseNumber_;
    SetFieldText(header.fileName, std::to_string(caseNumber_) + ".dt");
    if (fileStarted_ && !caseBroken_)
        NoteWrite({pending_.Finish(header, results)});
    if (caseBroken_) {
        DiscardOpenCase();
        return;
    }
    if (fileStarted_) {
        // Another download into this folder compares and stores its tests after this one, and
        // sees what this one stored.
        const DownloadFolder::StoreLock lock = target_.LockForStore();
        if (!lock.locked()) {
            // Never stored unlocked; still open, so the download removes its hidden file.
            NoteWrite({lock.error()});
            return;
        }
        stored_.Refresh(target_.fd());
        // Compared while still hidden: a test the folder holds already never becomes visible.
        if (stored_.FindSame(target_.fd(), pending_.fd(), header)) {
            // Its number is used again only when its hidden file is really gone.
            if (pending_.Discard(target_))
                --caseNumber_;
            ++casesAlreadyStored_;
            caseOpen_ = false;
            fileStarted_ = false;
            return;
        }
        // Another workstation may have taken the number meanwhile: the next free one is used.
        const CommittedCase committed = CommitPendingCase(target_, pending_, caseNumber_, header);
        if (!committed) {
            // Still open: the download removes its hidden file and says what happened.
            NoteWrite(committed);
            return;
        }
        caseNumber_ = committed.number;
        header.number = committed.number;
        SetFieldText(header.fileName, std::to_string(committed.number) + ".dt");
        stored_.Add(std::to_string(caseNumber_) + ".dt", header);
    }
    ++casesKept_;
    caseOpen_ = false;
    fileStarted_ = false;
}

void CaseWriter::EndTransfer() {
    DiscardOpenCase();
}

bool CaseWriter::RemoveUnfinishedCase() {
    return caseOpen_ && fileStarted_ && pending_.Discard(target_);
}
