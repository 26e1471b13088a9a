// The packet decoder as a download runs it: its events stored in a case folder by a case writer
// through the download's sink, and what the device says of itself kept in DeviceFacts.
#pragma once

#include "ProtocolKit.h"
#include "cases/CaseWriter.h"
#include "device/DeviceFacts.h"
#include "device/DownloadSink.h"
#include "device/PacketDecoder.h"

#include <filesystem>

struct StoringDecoder {
    CaseWriter writer;
    DeviceFacts facts;
    DownloadSink sink{writer, facts};
    PacketDecoder decoder{sink};

    StoringDecoder(const std::filesystem::path& folder, int highestCaseNumber) {
        writer.Open(folder, highestCaseNumber);
    }
    void Feed(const kit::Bytes& bytes) {
        for (const std::uint8_t b : bytes)
            decoder.DecodeByte(b);
        writer.FlushSamples(); // as the download does after each read
    }
};
