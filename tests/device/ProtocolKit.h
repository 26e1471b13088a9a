// Test values of stored tests, the packet stream a device sends for them, and the case files
// they must give, worked out here byte by byte without the decoder or the case writers.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace kit {

using Bytes = std::vector<std::uint8_t>;

Bytes Concat(std::initializer_list<Bytes> pieces);

// One packet of `command` with raw data bytes d0.. (framed by hand: high-bit byte, bit 7 set).
Bytes Packet(std::uint8_t command, const Bytes& data = {});

struct StoredTest {
    int age = 45, height = 172, weight = 70;
    int stepVolume = 156;
    int standard = 2;
    bool male = true;
    int year = 2010, month = 11, day = 5, hour = 9, minute = 7;
    bool drug = false, smoke = true;
    int fvc = 412, fev1 = 335, pef = 780; // hundredths
    int fef25 = 690, fef75 = 210, fef2575 = 380;
    std::vector<std::uint32_t> times; // raw device times of the curve samples
};

// A few tests with curves of different lengths.
std::vector<StoredTest> SampleTests();

// The device's answer to the start byte: device info, then each test (with the serial chunks
// when `serial` is not empty), then the end of transfer.
Bytes DeviceStream(const std::vector<StoredTest>& tests, const std::string& serial = {});
// The packets of one test, without the end of transfer.
Bytes TestPackets(const StoredTest& t, const std::string& serial = {});

// The exact bytes of the case file `number`.dt of test `t`.
std::string ExpectedCaseFile(const StoredTest& t, int number, const std::string& serial = {});

std::string ReadFile(const std::string& path);

} // namespace kit
