// Where the packet decoder hands what the device said, one call per completed packet. The values
// are plain: the decoder builds a test's header and results from its packets and passes them as
// they stand; storing them, or anything else, is the receiver's business.
#pragma once

#include "cases/CaseRecord.h"

#include <string_view>

class PacketSink {
public:
    virtual ~PacketSink() = default;

    // The device's firmware version and the line speed it reported.
    virtual void OnDeviceInfo(float version, int lineSpeed) = 0;
    // A new test with its patient fields; its number and file name are the store's to give.
    virtual void OnCaseStart(const CaseHeader& header) = 0;
    // The header so far, now with the test's date-time, drug and smoke fields.
    virtual void OnCaseDate(const CaseHeader& header) = 0;
    // Chunk `index` (1 to 3) of the device's serial number: its six characters.
    virtual void OnSerialChunk(int index, std::string_view characters) = 0;
    // The open test's first results packet (FVC, FEV1, PEF, FEV1%), with the header so far, now
    // holding the plausibility and the device's serial number.
    virtual void OnResults1(const CaseHeader& header, const CaseResults& results) = 0;
    // The second results packet (FEF25, FEF75, FEF25-75 and the sample count) of the open test.
    virtual void OnResults2(const CaseResults& results) = 0;
    // One curve sample of the open test, its step counted from 0 in the test.
    virtual void OnSample(const CurveSample& sample) = 0;
    // The device ended a test, with its header and results as they stand. Also sent when no test
    // was open: the device counts it as ended all the same.
    virtual void OnCaseEnd(const CaseHeader& header, const CaseResults& results) = 0;
    // The device has sent every stored test.
    virtual void OnTransferEnd() = 0;
};
