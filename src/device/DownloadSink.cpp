/*
 * Passes events on one call each and keeps no state of its own; a test reaches the writer in the
 * order its packets arrive.
 */
#include "device/DownloadSink.h"

#include "cases/CaseWriter.h"
#include "device/DeviceFacts.h"

void DownloadSink::OnDeviceInfo(float version, int lineSpeed) {
    // Relaxed stores are atomic one by one but not as a pair: a reader may see the new version
    // with the old speed.
    facts_.version.store(version, std::memory_order_relaxed);
    facts_.lineSpeed.store(lineSpeed, std::memory_order_relaxed);
}

void DownloadSink::OnCaseStart(const CaseHeader&) {
    writer_.StartCase();
}

// The header and results are written at the test's end, as they stand then.
void DownloadSink::OnResults1(const CaseHeader&, const CaseResults&) {
    writer_.BeginFile();
}

void DownloadSink::OnSample(const CurveSample& sample) {
    writer_.AppendSample(sample);
}

void DownloadSink::OnCaseEnd(const CaseHeader& header, const CaseResults& results) {
    writer_.EndCase(header, results);
}

void DownloadSink::OnTransferEnd() {
    writer_.EndTransfer();
}
