// What a download does with the decoder's events: the test's events go to the case writer, which
// stores them in the case folder, and what the device says of itself goes into DeviceFacts for
// the About box.
#pragma once

#include "device/PacketSink.h"

class CaseWriter;
struct DeviceFacts;

class DownloadSink : public PacketSink {
public:
    DownloadSink(CaseWriter& writer, DeviceFacts& facts) : writer_(writer), facts_(facts) {}

    void OnDeviceInfo(float version, int lineSpeed) override;
    void OnCaseStart(const CaseHeader& header) override;
    void OnCaseDate(const CaseHeader&) override {}
    void OnSerialChunk(int, std::string_view) override {}
    void OnResults1(const CaseHeader& header, const CaseResults& results) override;
    void OnResults2(const CaseResults&) override {}
    void OnSample(const CurveSample& sample) override;
    void OnCaseEnd(const CaseHeader& header, const CaseResults& results) override;
    void OnTransferEnd() override;

private:
    CaseWriter& writer_;
    DeviceFacts& facts_;
};
