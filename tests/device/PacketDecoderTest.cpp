// The decoder byte by byte: the events a stream gives, as the sink receives them. No folder: what
// is stored of them is the case writer's (tests/cases/CaseWriterTest.cpp) and the download's
// (DownloadSinkTest.cpp).
#include "device/PacketDecoder.h"

#include "ProtocolKit.h"
#include "device/FrameEncoder.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using kit::Bytes;
using kit::Concat;
using kit::Packet;

namespace {

// The second data byte is the age, 30. The checks of StartCutShortByResults and DateDrugSmoke look
// for that value in later events, so it cannot be changed here alone.
const Bytes kStart = Packet(1, {0, 30, 170, 65, 156, 0, 0x01});
// Three values in hundredths, low byte first: 0x019C is 412, so fvc 4.12; 0x014F is 335, so fev1
// 3.35; 0x030C is 780, so pef 7.80. The last byte is this packet's part of the sample count, here
// 0.
const Bytes kResults1 = Packet(3, {0x9C, 0x01, 0x4F, 0x01, 0x0C, 0x03, 0});
// The same encoding in hundredths: 10, 20 and 30 become fef25 0.10, fef75 0.20 and fef2575 0.30.
// The last byte, 2, joins the 0 of kResults1 to give a sample count of 2. The decoder does not
// hold a stream to that count: the tests below send one sample, or none, and the case still ends.
const Bytes kResults2 = Packet(4, {10, 0, 20, 0, 30, 0, 2});

// One value for each callback RecordingSink overrides, so that a whole stream can be compared as a
// plain list of kinds.
enum class Ev {
    DeviceInfo,
    CaseStart,
    CaseDate,
    SerialChunk,
    Results1,
    Results2,
    Sample,
    CaseEnd,
    TransferEnd
};

// One call the sink received, with the values it was given.
struct Event {
    // Only the kind is set here. Fields the callback does not fill keep their defaults, so a zero
    // in an event may mean "not given" as well as "given as zero".
    explicit Event(Ev k) : kind(k) {}
    Ev kind;
    CaseHeader header{};
    CaseResults results{};
    CurveSample sample{};
    float version = 0;
    int lineSpeed = 0;
    int index = 0;
    std::string characters;
};

// The consumer of the test: records every event in order.
class RecordingSink : public PacketSink {
public:
    // In order of arrival and not cleared between cases, so counts and sequences cover the whole
    // life of the sink.
    std::vector<Event> events;

    // Drops the values and keeps the order. Comparing this list catches extra and missing events
    // at once, which a look at the last event alone would not.
    std::vector<Ev> kinds() const {
        std::vector<Ev> out;
        for (const Event& e : events)
            out.push_back(e.kind);
        return out;
    }
    // Returns copies, so the result stays valid if more bytes are decoded and `events` grows.
    std::vector<Event> of(Ev kind) const {
        std::vector<Event> out;
        for (const Event& e : events)
            if (e.kind == kind)
                out.push_back(e);
        return out;
    }
    // The last event of `kind`; fails the test when there was none.
    Event last(Ev kind) const {
        // The copy is local, which is why the event is returned by value and not by reference.
        const auto all = of(kind);
        // EXPECT and not ASSERT: a fatal assertion returns without a value and so cannot stand in
        // a function that returns an Event. Execution goes on after a failure.
        EXPECT_FALSE(all.empty()) << "no event " << static_cast<int>(kind);
        // Calling back() on an empty vector is undefined, so a missing event yields a default one
        // of the same kind. The checks that follow then compare against zeros and may report
        // further failures.
        return all.empty() ? Event(kind) : all.back();
    }

    void OnDeviceInfo(float version, int lineSpeed) override {
        Event& e = add(Ev::DeviceInfo);
        e.version = version;
        e.lineSpeed = lineSpeed;
    }
    void OnCaseStart(const CaseHeader& h) override { add(Ev::CaseStart).header = h; }
    void OnCaseDate(const CaseHeader& h) override { add(Ev::CaseDate).header = h; }
    void OnSerialChunk(int index, std::string_view characters) override {
        Event& e = add(Ev::SerialChunk);
        e.index = index;
        // The view is copied into a string of its own, because the characters it points to need
        // not outlive this call.
        e.characters = std::string(characters);
    }
    void OnResults1(const CaseHeader& h, const CaseResults& r) override {
        Event& e = add(Ev::Results1);
        e.header = h;
        e.results = r;
    }
    void OnResults2(const CaseResults& r) override { add(Ev::Results2).results = r; }
    void OnSample(const CurveSample& s) override { add(Ev::Sample).sample = s; }
    void OnCaseEnd(const CaseHeader& h, const CaseResults& r) override {
        Event& e = add(Ev::CaseEnd);
        e.header = h;
        e.results = r;
    }
    void OnTransferEnd() override { add(Ev::TransferEnd); }

private:
    // The reference points into the vector and holds only until the next add(), which may
    // reallocate. The callbacks finish filling their event before they return, so they keep within
    // that.
    Event& add(Ev kind) { return events.emplace_back(kind); }
};

// A row of the table: the raw bytes and what must hold once all of them are decoded. The name
// becomes part of the GoogleTest name, so it must be unique in the table and made of letters and
// digits.
struct DecoderCase {
    const char* name;
    Bytes stream;
    std::function<void(const PacketDecoder&, const RecordingSink&)> check;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// DecoderCase. Without it a failing row would be shown as a dump of the object's bytes.
void PrintTo(const DecoderCase& c, std::ostream* os) {
    *os << c.name;
}

// Empty because a row needs no shared set-up: the test body builds a new sink and decoder for
// every row.
class DecoderExamples : public testing::TestWithParam<DecoderCase> {};

TEST_P(DecoderExamples, Stream) {
    // Declared before the decoder that reports to it, so it is destroyed after it.
    RecordingSink sink;
    PacketDecoder decoder(sink);
    for (auto b : GetParam().stream)
        decoder.DecodeByte(b);
    // Runs once, after the last byte. A row therefore sees the decoder's final state, and what
    // happened on the way only through the recorded events.
    GetParam().check(decoder, sink);
}

// In the raw streams a byte below 0x80 stands where a command is expected and a byte from 0x80 up
// carries seven bits of data. Packet() builds the same form from plain values: command, a byte
// with the high bits, then the data.
INSTANTIATE_TEST_SUITE_P(
    Protocol, DecoderExamples,
    testing::Values(
        DecoderCase{"SampleFromSixBytes",
                    Concat({kStart, kResults1, kResults2, {0x05, 0x80, 0xC0, 0x81, 0x80, 0x80}}),
                    [](const PacketDecoder& d, const RecordingSink& sink) {
                        // The extra parentheses are needed: the preprocessor does not treat braces
                        // as grouping, so the commas in the list would split the macro's
                        // arguments. Lists of one kind do without them.
                        EXPECT_EQ(sink.kinds(), (std::vector<Ev>{Ev::CaseStart, Ev::Results1,
                                                                 Ev::Results2, Ev::Sample}));
                        const CurveSample s = sink.last(Ev::Sample).sample;
                        // The four data bytes 0xC0 0x81 0x80 0x80 lose their top bit and become
                        // 0x40 0x01 0 0, low byte first 0x0140, which is 320. The decoder takes
                        // 80000 off, leaving -79680, so times are signed.
                        EXPECT_EQ(s.time, 320 - 80000);
                        EXPECT_EQ(s.step, 0);
                        // The sample carries the counter's value from before it was raised: step 0
                        // in the event, 1 in the decoder afterwards.
                        EXPECT_EQ(d.stepCounter(), 1);
                    }},
        DecoderCase{"HighBitByteFFSetsEveryDataBit",
                    {0x01, 0xFF, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80},
                    [](const PacketDecoder& d, const RecordingSink& sink) {
                        // Each data byte is 0x80, so its own seven bits are 0. The second byte,
                        // 0xFF, supplies the eighth bit of all seven, which makes every decoded
                        // byte 0x80 and the two-byte step volume 0x8080.
                        const CaseHeader h = sink.last(Ev::CaseStart).header;
                        EXPECT_EQ(h.age, 0x80);
                        EXPECT_EQ(h.height, 0x80);
                        EXPECT_EQ(h.weight, 0x80);
                        EXPECT_EQ(h.stepVolume, 0x8080);
                        // The last data byte also decodes to 0x80, yet both fields taken from it
                        // are 0: its top bit belongs to neither value.
                        EXPECT_EQ(h.standard, 0);
                        EXPECT_EQ(h.sex, 0);
                        // The number and file name are the store's to give.
                        EXPECT_EQ(h.number, 0);
                        EXPECT_EQ(FieldText(h.fileName), "");
                        EXPECT_EQ(d.workingHeader(), h);
                        EXPECT_TRUE(d.caseOpen());
                    }},
        DecoderCase{"CaseEndIsOneByte",
                    {0x06},
                    [](const PacketDecoder& d, const RecordingSink& sink) {
                        // No start came before, and the end is still handed on and counted. Unlike
                        // results and samples, a case end does not need an open case.
                        EXPECT_EQ(sink.kinds(), std::vector<Ev>{Ev::CaseEnd});
                        EXPECT_EQ(d.completedCases(), 1);
                        EXPECT_FALSE(d.transferFinished());
                    }},
        DecoderCase{"TransferEndIsOneByte", Concat({kStart, {0x06, 0x07}}),
                    [](const PacketDecoder& d, const RecordingSink& sink) {
                        EXPECT_EQ(sink.kinds(),
                                  (std::vector<Ev>{Ev::CaseStart, Ev::CaseEnd, Ev::TransferEnd}));
                        // The transfer end also clears what was gathered: the count of completed
                        // cases is back to 0 although one case ended just before, and the working
                        // header is blank. Anything needed from them must be read before this
                        // byte.
                        EXPECT_TRUE(d.transferFinished());
                        EXPECT_EQ(d.completedCases(), 0);
                        EXPECT_EQ(d.workingHeader(), CaseHeader{});
                    }},
        // A second start cut short by a results packet: no second test starts and the results
        // go to the test that is open.
        DecoderCase{"StartCutShortByResults", Concat({kStart, {0x01, 0x80, 0x81, 0x82}, kResults1}),
                    [](const PacketDecoder& d, const RecordingSink& sink) {
                        // The cut-off start had only two of its seven data bytes when the command
                        // byte 0x03 arrived. It gives no event.
                        EXPECT_EQ(sink.kinds(), (std::vector<Ev>{Ev::CaseStart, Ev::Results1}));
                        const CaseResults r = sink.last(Ev::Results1).results;
                        // Hundredths turned into doubles are not exact, hence the small tolerance.
                        EXPECT_NEAR(r.fvc, 4.12, 1e-12);
                        EXPECT_NEAR(r.fev1, 3.35, 1e-12);
                        EXPECT_NEAR(r.pef, 7.80, 1e-12);
                        EXPECT_EQ(d.workingResults(), r);
                        // Still the age of the first start: the bytes of the unfinished packet did
                        // not reach the working header.
                        EXPECT_EQ(sink.last(Ev::Results1).header.age, 30);
                    }},
        DecoderCase{"DeviceInfoFast", Packet(9, {12, 1, 0}),
                    [](const PacketDecoder&, const RecordingSink& sink) {
                        EXPECT_EQ(sink.kinds(), std::vector<Ev>{Ev::DeviceInfo});
                        // The version comes in tenths: the first data byte, 12, reads as 1.2, and
                        // 25 in the next row as 2.5.
                        EXPECT_FLOAT_EQ(sink.last(Ev::DeviceInfo).version, 1.2f);
                        EXPECT_EQ(sink.last(Ev::DeviceInfo).lineSpeed, 115200);
                    }},
        DecoderCase{"DeviceInfoSlow", Packet(9, {25, 0, 7}),
                    [](const PacketDecoder&, const RecordingSink& sink) {
                        EXPECT_FLOAT_EQ(sink.last(Ev::DeviceInfo).version, 2.5f);
                        EXPECT_EQ(sink.last(Ev::DeviceInfo).lineSpeed, 19200);
                    }},
        DecoderCase{"DateDrugSmoke", Concat({kStart, Packet(2, {0x11, 0xDA, 0x07, 11, 5, 9, 7})}),
                    [](const PacketDecoder& d, const RecordingSink& sink) {
                        const CaseHeader h = sink.last(Ev::CaseDate).header;
                        // The year is two bytes, low byte first: 0xDA 0x07 is 0x07DA, or 2010.
                        // Month, day, hour and minute follow as one byte each and are padded to
                        // two digits, so 9 and 7 give "09:07".
                        EXPECT_EQ(FieldText(h.dateTime), "2010-11-05 09:07");
                        // Both flags come from the first data byte: 0x11 sets the two of them,
                        // 0x22 in the next row leaves both at 0.
                        EXPECT_EQ(h.drug, 1);
                        EXPECT_EQ(h.smoke, 1);
                        EXPECT_EQ(h.age, 30); // the start's fields stay
                        EXPECT_EQ(d.workingHeader(), h);
                    }},
        DecoderCase{"DateWithoutDrugOrSmoke",
                    Concat({kStart, Packet(2, {0x22, 0xDA, 0x07, 1, 2, 3, 4})}),
                    [](const PacketDecoder&, const RecordingSink& sink) {
                        EXPECT_EQ(sink.last(Ev::CaseDate).header.drug, 0);
                        EXPECT_EQ(sink.last(Ev::CaseDate).header.smoke, 0);
                    }},
        DecoderCase{"FvcTenAndPefSixteenArePlausible",
                    Concat({kStart, Packet(3, {0xE8, 0x03, 0, 1, 0x40, 0x06, 0})}),
                    [](const PacketDecoder& d, const RecordingSink& sink) {
                        // Both limits are inclusive: 0x03E8 is 1000, so fvc is exactly 10.00, and
                        // 0x0640 is 1600, so pef is exactly 16.00. The next two rows raise one
                        // value at a time by a single hundredth.
                        EXPECT_EQ(sink.last(Ev::Results1).header.plausible, 1);
                        EXPECT_EQ(d.workingHeader().plausible, 1);
                    }},
        DecoderCase{"FvcOverTenIsImplausible",
                    Concat({kStart, Packet(3, {0xE9, 0x03, 0, 1, 0x40, 0x06, 0})}),
                    [](const PacketDecoder& d, const RecordingSink& sink) {
                        // 0x03E9 is 1001, so fvc is 10.01 while pef stays on its limit. One value
                        // over is enough to clear the flag.
                        EXPECT_EQ(sink.last(Ev::Results1).header.plausible, 0);
                        EXPECT_EQ(d.workingHeader().plausible, 0);
                    }},
        DecoderCase{"PefOverSixteenIsImplausible",
                    Concat({kStart, Packet(3, {0xE8, 0x03, 0, 1, 0x41, 0x06, 0})}),
                    [](const PacketDecoder& d, const RecordingSink& sink) {
                        // 0x0641 is 1601, so pef is 16.01, with fvc on its limit.
                        EXPECT_EQ(sink.last(Ev::Results1).header.plausible, 0);
                        EXPECT_EQ(d.workingHeader().plausible, 0);
                    }},
        DecoderCase{"SampleCountFromBothResultPackets", Concat({kStart, kResults1, kResults2}),
                    [](const PacketDecoder& d, const RecordingSink& sink) {
                        const CaseResults r = sink.last(Ev::Results2).results;
                        EXPECT_EQ(r.sampleCount, 2);
                        // A percentage worked out from the first packet's values: 3.35 / 4.12 *
                        // 100, about 81.3. The event for the second packet thus carries results of
                        // both.
                        EXPECT_NEAR(r.fev1Pct, 335.0 / 4.12, 1e-9);
                        EXPECT_NEAR(r.fef25, 0.10, 1e-12);
                        EXPECT_NEAR(r.fef75, 0.20, 1e-12);
                        EXPECT_NEAR(r.fef2575, 0.30, 1e-12);
                        EXPECT_EQ(d.workingResults(), r);
                    }},
        // Data bytes beyond nine start over without a command: the sample-looking bytes that
        // follow complete nothing.
        DecoderCase{"OverflowCompletesNothing",
                    Concat({kStart,
                            kResults1,
                            kResults2,
                            Packet(5, {1, 2, 3, 4}),
                            {0x80, 0x80, 0x80},
                            {0x80, 0x81, 0x82, 0x83, 0x84, 0x85, 0x86}}),
                    [](const PacketDecoder& d, const RecordingSink& sink) {
                        EXPECT_EQ(sink.of(Ev::Sample).size(), 1u);
                        // The start, two results and one sample. The total shows that the surplus
                        // bytes produced no event of another kind either.
                        EXPECT_EQ(sink.events.size(), 4u);
                        EXPECT_EQ(d.stepCounter(), 1);
                    }},
        DecoderCase{"StrayDataAndUnknownCommandsAreDropped",
                    {0x85, 0x81, 0x00, 0x80, 0x81, 0x0A, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80,
                     0x80, 0x7F, 0x81},
                    [](const PacketDecoder& d, const RecordingSink& sink) {
                        // Data bytes with no command before them, the values 0x00, 0x0A and 0x7F,
                        // and the data following those all pass without an event.
                        EXPECT_TRUE(sink.events.empty());
                        EXPECT_EQ(d.completedCases(), 0);
                        EXPECT_FALSE(d.caseOpen());
                    }},
        DecoderCase{"SerialChunksOutsideOneToThreeAreIgnored",
                    Concat({Packet(8, {1, 'K', 'X', '3', '0', '-', '0'}),
                            Packet(8, {3, 'Z', 'Z', 'Z', 'Z', 'Z', 'Z'}),
                            Packet(8, {0, 'B', 'A', 'D', 'B', 'A', 'D'}),
                            Packet(8, {4, 'B', 'A', 'D', 'B', 'A', 'D'}),
                            Packet(8, {2, '0', '1', '2', '3', '4', '5'}), kStart, kResults1}),
                    [](const PacketDecoder& d, const RecordingSink& sink) {
                        std::vector<std::pair<int, std::string>> chunks;
                        for (const Event& e : sink.of(Ev::SerialChunk))
                            chunks.emplace_back(e.index, e.characters);
                        // Chunks are handed on as they arrive, 3 before 2 here, with their index.
                        // Indexes 0 and 4 give no event.
                        EXPECT_EQ(chunks, (std::vector<std::pair<int, std::string>>{
                                              {1, "KX30-0"}, {3, "ZZZZZZ"}, {2, "012345"}}));
                        // The text is put together by index and not by arrival, six characters to
                        // a chunk: "KX30-0", "012345", "ZZZZZZ".
                        EXPECT_EQ(d.serialText(), "KX30-0012345ZZZZZZ");
                        // The serial came before the start, so a new case must not lose it: the
                        // header with the first results still carries it.
                        EXPECT_EQ(FieldText(sink.last(Ev::Results1).header.deviceSerial),
                                  "KX30-0012345ZZZZZZ");
                        EXPECT_EQ(FieldText(d.workingHeader().deviceSerial), "KX30-0012345ZZZZZZ");
                    }},
        // A garbled stream must not add to a test the device already ended.
        DecoderCase{"ResultsAndSamplesAfterCaseEndAreIgnored",
                    Concat({kStart,
                            kResults1,
                            kResults2,
                            Packet(5, {1, 2, 3, 4}),
                            {0x06},
                            kResults2,
                            Packet(5, {1, 2, 3, 4})}),
                    [](const PacketDecoder& d, const RecordingSink& sink) {
                        EXPECT_EQ(sink.kinds(),
                                  (std::vector<Ev>{Ev::CaseStart, Ev::Results1, Ev::Results2,
                                                   Ev::Sample, Ev::CaseEnd}));
                        EXPECT_FALSE(d.caseOpen());
                        // The end put the counter back to 0, and the late sample did not raise it.
                        EXPECT_EQ(d.stepCounter(), 0);
                    }},
        // Blocks before the first results are handed on; the store decides that they stand
        // nowhere (DownloadSinkTest).
        DecoderCase{"BlocksBeforeTheHeaderAreNotWritten",
                    Concat({kStart, kResults2, Packet(5, {1, 2, 3, 4}), {0x06}}),
                    [](const PacketDecoder& d, const RecordingSink& sink) {
                        // An open case is all that the second results and samples require; the
                        // first results packet need not have come.
                        EXPECT_EQ(sink.kinds(), (std::vector<Ev>{Ev::CaseStart, Ev::Results2,
                                                                 Ev::Sample, Ev::CaseEnd}));
                        EXPECT_EQ(d.completedCases(), 1);
                    }},
        DecoderCase{"ResultsBeforeAnyStartAreIgnored", Concat({kResults1, kResults2}),
                    [](const PacketDecoder& d, const RecordingSink& sink) {
                        EXPECT_TRUE(sink.events.empty());
                        // The ignored packets leave no trace in the working results, so a case
                        // started later cannot pick up their values.
                        EXPECT_EQ(d.workingResults(), CaseResults{});
                    }}),
    [](const auto& info) { return std::string(info.param.name); });

// The whole answer of a device, against the kit's own framing of the same tests.
TEST(PacketDecoder, ReplayGivesEveryTestsEvents) {
    const auto tests = kit::SampleTests();
    const std::string serial = "KX30-2026-000417";
    RecordingSink sink;
    PacketDecoder decoder(sink);
    // A partial packet left over is discarded by the first command byte.
    decoder.DecodeByte(0x01);
    decoder.DecodeByte(0x80);
    // The stream opens with a command byte, which drops the unfinished start above. Were it kept,
    // the count of starts below would be off.
    for (auto b : kit::DeviceStream(tests, serial))
        decoder.DecodeByte(b);
    EXPECT_TRUE(decoder.transferFinished());
    ASSERT_EQ(sink.events.front().kind, Ev::DeviceInfo);
    EXPECT_FLOAT_EQ(sink.events.front().version, 1.3f);
    EXPECT_EQ(sink.events.back().kind, Ev::TransferEnd);
    const auto ends = sink.of(Ev::CaseEnd);
    ASSERT_EQ(sink.of(Ev::CaseStart).size(), tests.size());
    // Fatal on purpose: the loop below indexes `tests` by the number of ends seen, and a surplus
    // end would read past its last element.
    ASSERT_EQ(ends.size(), tests.size());
    std::size_t t = 0;
    // Samples gathered since the last case end. They are compared and emptied at each end, so a
    // sample reported under the wrong case shows up as a wrong count.
    std::vector<CurveSample> samples;
    for (const Event& e : sink.events) {
        if (e.kind == Ev::Sample) {
            samples.push_back(e.sample);
        } else if (e.kind == Ev::CaseEnd) {
            const kit::StoredTest& want = tests[t];
            EXPECT_EQ(e.header.age, want.age) << t;
            EXPECT_EQ(e.header.stepVolume, want.stepVolume) << t;
            EXPECT_EQ(e.header.sex, want.male ? 1 : 0) << t;
            EXPECT_EQ(FieldText(e.header.deviceSerial), serial) << t;
            EXPECT_EQ(e.results.sampleCount, static_cast<int>(want.times.size())) << t;
            // Fatal as well, since the loop below uses the same index for both lists.
            ASSERT_EQ(samples.size(), want.times.size()) << t;
            for (std::size_t i = 0; i < samples.size(); ++i) {
                // The subtraction is unsigned and wraps for times below 80000; the cast turns it
                // back into the negative value the decoder reports. A time of 320 gives -79680.
                EXPECT_EQ(samples[i].time, static_cast<std::int32_t>(want.times[i] - 80000u))
                    << t << " " << i;
                EXPECT_EQ(samples[i].step, static_cast<int>(i)) << t;
            }
            samples.clear();
            ++t;
        }
    }
}

// Steps count from 0 in every test.
TEST(PacketDecoder, StepNumbersRestartAfterEachCase) {
    RecordingSink sink;
    PacketDecoder decoder(sink);
    const Bytes sample = Packet(5, {0, 0, 0, 0});
    for (auto b : Concat({kStart, kResults1, kResults2, sample, sample}))
        decoder.DecodeByte(b);
    EXPECT_EQ(decoder.stepCounter(), 2);
    EXPECT_TRUE(decoder.caseOpen());
    for (auto b : Concat({{0x06}, kStart, kResults1, sample}))
        decoder.DecodeByte(b);
    // One sample since the second start. Without the restart at the case end this would be 3.
    EXPECT_EQ(decoder.stepCounter(), 1);
    std::vector<int> steps;
    for (const Event& e : sink.of(Ev::Sample))
        steps.push_back(e.sample.step);
    EXPECT_EQ(steps, (std::vector<int>{0, 1, 0}));
}

// A test started again before its end: the new start is handed on, the old one never ends.
TEST(PacketDecoder, AStartDuringATestStartsTheNextOne) {
    RecordingSink sink;
    PacketDecoder decoder(sink);
    for (auto b : Concat({kStart, kResults1, Packet(5, {0, 0, 0, 0}),
                          Packet(1, {0, 8, 130, 27, 0x34, 0x12, 0x15})}))
        decoder.DecodeByte(b);
    // Two starts and no end: the decoder does not make up an end for the case that was dropped. A
    // sink must take a second start as the sign that the first case is over.
    EXPECT_EQ(sink.of(Ev::CaseStart).size(), 2u);
    EXPECT_TRUE(sink.of(Ev::CaseEnd).empty());
    EXPECT_EQ(decoder.workingHeader().age, 8);
    EXPECT_EQ(decoder.workingHeader().sex, 0);
    // The last data byte, 0x15, holds both fields: standard 5 and sex 0.
    EXPECT_EQ(decoder.workingHeader().standard, 5);
    EXPECT_EQ(decoder.stepCounter(), 1); // steps restart at an end only
}

TEST(FrameEncoder, SerialChunkMatchesTheDeviceBytes) {
    const Frame f = BuildSerialChunkFrame("AB12CD", 1);
    // Command 8, no high bits (0x80), chunk number 1 (0x81), then the six characters with the top
    // bit set: 'A' is 0x41 and travels as 0xC1.
    EXPECT_EQ(f, (Frame{0x08, 0x80, 0x81, 0xC1, 0xC2, 0xB1, 0xB2, 0xC3, 0xC4}));
    const Frame third = BuildSerialChunkFrame("0123456789ABCDEFG", 3);
    // Chunk 3 begins at character 12, the 'C'. Only five characters are left of the seventeen, so
    // the sixth place is filled with a zero, sent as 0x80.
    EXPECT_EQ(third, (Frame{0x08, 0x80, 0x83, 0xC3, 0xC4, 0xC5, 0xC6, 0xC7, 0x80}));
}

TEST(FrameEncoder, HighBitsTravelInTheSecondByteAndDecodeBack) {
    // The plain data is put in from index 2 on; EncodeFrame fills the first two places with the
    // command and the high bits and works in place.
    Frame f{0, 0, 0xFF, 0x00, 0x80, 0x7F, 0, 0, 0};
    // The length counts the command, the high-bit byte and four data bytes. The frame itself is
    // nine bytes long, so a sender must go by this number and not by the size of the array.
    EXPECT_EQ(EncodeFrame(f, kCmdSample), 6u);
    // 0xFF and 0x80 have their top bit set and are the first and third data bytes: bits 0 and 2,
    // so 0x80 + 1 + 4 = 0x85.
    EXPECT_EQ(f[1], 0x85);
    EXPECT_EQ((Bytes(f.begin(), f.begin() + 6)), Packet(5, {0xFF, 0x00, 0x80, 0x7F}));
    Frame end{};
    EXPECT_EQ(EncodeFrame(end, kCmdCaseEnd), 1u);
    EXPECT_EQ(end[0], 6);
    Frame none{};
    // A length of 0 means there is no frame for this command, so callers have nothing to send.
    EXPECT_EQ(EncodeFrame(none, kCmdDeviceInfo), 0u);
}

} // namespace
