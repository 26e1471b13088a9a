// The simulator's encoder against the framing examples worked out by hand.
#include "DevicePackets.h"

#include "TestGenerator.h"

#include <gtest/gtest.h>

using Bytes = std::vector<std::uint8_t>;

// Each expected packet is the command byte, then a byte that gathers the top bits of the data,
// then the data, all but the command with bit 7 set. In the date case 0xDA is data byte 1 and has
// its top bit set, so bit 1 of the gathering byte is set: 0x02 becomes 0x82.
TEST(DevicePackets, FramesAsWorkedOutByHand) {
    struct Case {
        const char* what;
        std::uint8_t command;
        std::initializer_list<std::uint8_t> data;
        Bytes expected;
    };
    const Case cases[] = {
        {"serial chunk 1 \"AB12CD\"",
         8,
         {1, 'A', 'B', '1', '2', 'C', 'D'},
         {0x08, 0x80, 0x81, 0xC1, 0xC2, 0xB1, 0xB2, 0xC3, 0xC4}},
        {"sample 320", 5, {0x40, 0x01, 0, 0}, {0x05, 0x80, 0xC0, 0x81, 0x80, 0x80}},
        {"seven bytes 0x80",
         1,
         {0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80},
         {0x01, 0xFF, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80}},
        {"device info 1.2 fast", 9, {12, 1, 0}, {0x09, 0x80, 0x8C, 0x81, 0x80}},
        {"date 2010-11-05 09:07",
         2,
         {0x00, 0xDA, 0x07, 11, 5, 9, 7},
         {0x02, 0x82, 0x80, 0xDA, 0x87, 0x8B, 0x85, 0x89, 0x87}},
        {"case end", 6, {}, {0x06}},
        {"transfer end", 7, {}, {0x07}},
        {"missing data bytes are zero",
         3,
         {0xFF},
         {0x03, 0x81, 0xFF, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80}},
    };
    for (const Case& c : cases) {
        Bytes out;
        devsim::AppendPacket(out, c.command, c.data);
        EXPECT_EQ(out, c.expected) << c.what;
    }
}

TEST(DevicePackets, TransferOrderAndEmptyDevice) {
    devsim::TransferOptions options;
    options.fastLine = false;
    // With no tests only the info packet and the end byte remain. The slow line shows as 0x80 in
    // the fourth byte, where the fast case above has 0x81.
    EXPECT_EQ(devsim::BuildTransfer({}, options), (Bytes{0x09, 0x80, 0x8C, 0x80, 0x80, 0x07}));

    auto tests = devsim::GenerateTests(2, 7, 20);
    options.serial = "SN-1";
    Bytes stream = devsim::BuildTransfer(tests, options);
    std::vector<int> commands;
    // Only command bytes lie below 0x80, so this filter gives the packet order without knowing any
    // packet length.
    for (std::uint8_t b : stream)
        if (b < 0x80)
            commands.push_back(b);
    // The serial takes three packets of command 8 even when it is as short as "SN-1". Commands 9
    // and 7 frame the whole transfer once, while 6 closes each test.
    std::vector<int> one{1, 2, 8, 8, 8, 3, 4};
    one.insert(one.end(), 20, 5);
    one.push_back(6);
    std::vector<int> expected{9};
    expected.insert(expected.end(), one.begin(), one.end());
    expected.insert(expected.end(), one.begin(), one.end());
    expected.push_back(7);
    EXPECT_EQ(commands, expected);
}

TEST(TestGenerator, PlausibleCurvesThatMatchTheirResults) {
    auto tests = devsim::GenerateTests(40, 123);
    ASSERT_EQ(tests.size(), 40u);
    // The same arguments must give the same curves, or a dump and a live run could not be
    // compared.
    EXPECT_EQ(devsim::GenerateTests(40, 123)[17].sampleTimes, tests[17].sampleTimes);
    for (const auto& t : tests) {
        SCOPED_TRACE(testing::Message() << "age " << t.age << " height " << t.heightCm);
        EXPECT_GE(t.fvc, 50);
        EXPECT_LE(t.fvc, 900); // litres × 100: below 9 l
        EXPECT_LT(t.fev1, t.fvc);
        // The ratio is compared in whole numbers: with an FVC of 500, FEV1 must be above 200.
        EXPECT_GT(t.fev1 * 100, t.fvc * 40); // FEV1/FVC above 40 %
        EXPECT_GT(t.pef, t.fef25);
        EXPECT_GT(t.fef25, t.fef75);
        EXPECT_LE(t.pef, 1600); // plausible peak flow
        ASSERT_GE(t.sampleTimes.size(), 2u);
        // The curve covers the whole FVC, and its time stamps grow.
        EXPECT_NEAR((t.sampleTimes.size() - 1) * t.stepVolume / 100.0, t.fvc, 1.0);
        for (std::size_t i = 1; i < t.sampleTimes.size(); ++i)
            ASSERT_GT(t.sampleTimes[i], t.sampleTimes[i - 1]);
        EXPECT_EQ(t.sampleTimes.front(), devsim::kTimeOffset);
        // The volume at one second from the samples agrees with FEV1 (within a step).
        std::size_t atOneSecond = 0;
        // The first stamp equals kTimeOffset, so the count ends at 1 or more and the subtraction
        // below cannot wrap.
        while (atOneSecond < t.sampleTimes.size() &&
               t.sampleTimes[atOneSecond] <= devsim::kTimeOffset + 100000)
            ++atOneSecond;
        EXPECT_NEAR((atOneSecond - 1) * t.stepVolume / 100.0, t.fev1, t.stepVolume / 100.0 + 1);
    }
    // A fixed sample count must still span the FVC: 1500 samples make 1499 steps, so a step of 30
    // gives 449.7 and fits an FVC of 450.
    for (const auto& t : devsim::GenerateTests(3, 5, 1500)) {
        EXPECT_EQ(t.sampleTimes.size(), 1500u);
        EXPECT_NEAR(1499 * t.stepVolume / 100.0, t.fvc, 1.0);
    }
}
