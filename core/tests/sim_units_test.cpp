// Simulated units: the port on its own (what it queues, how it hands bytes
// out, what a write changes, unplugging), the settings a new unit gets, and
// one end-to-end run through a real Manager and device workers in real time.
#include "manager/manager.h"
#include "manager_fakes.h"
#include "sim/sim_port.h"
#include "sim/sim_units.h"

#include <gtest/gtest.h>
#include <poll.h>

namespace qel {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;

const Bytes kRequest = Frame::encode(kCommandSettings, 0, 0, kSettingsRequestPayload);

struct SimRig {
    // The rig's port is unit 1001 with range 215000 to 217000 and ten channels. It shares the
    // rig's unplug flag, so a test can unplug the unit through rig.flag.
    SimRig() : port(1001, sim_unit_settings(1001, 215000, 217000, 10), flag) {}

    // Reads once with a 512-byte buffer.
    Bytes read_once()
    {
        // 512 bytes is more than the port hands out at once, so each read returns whatever chunk
        // size the port chooses (64 bytes at most in the tests below).
        std::array<std::uint8_t, 512> buffer{};
        const ReadResult result = port.read(buffer);
        // A timeout and a failure both come back as an empty vector, and read_all treats that as
        // the end.
        if (result.status != ReadStatus::Received) return {};
        return Bytes(buffer.begin(), buffer.begin() + static_cast<long>(result.count));
    }

    // Reads until a read times out, giving every chunk.
    std::vector<Bytes> read_all()
    {
        std::vector<Bytes> chunks;
        // The loop stops at the first empty result. After a request this is 64, 64 and 46 bytes,
        // then a timeout. On an unplugged port it returns no chunks at once.
        for (Bytes chunk = read_once(); !chunk.empty(); chunk = read_once())
            chunks.push_back(chunk);
        return chunks;
    }

    // The chunks are joined before one decode because a frame can span several reads: the 144-byte
    // report payload alone crosses two 64-byte boundaries.
    std::vector<Frame> replies()
    {
        FrameDecoder decoder;
        Bytes all;
        for (const Bytes& chunk : read_all())
            all.insert(all.end(), chunk.begin(), chunk.end());
        return decoder.decode(all);
    }

    // flag is declared before port, so it is built first and the port's constructor gets a live
    // pointer. Swapping the two declarations would hand the port an empty shared_ptr.
    std::shared_ptr<UnplugFlag> flag = std::make_shared<UnplugFlag>();
    SimPort port;
};

// Reads a little-endian 32-bit word, so bytes 01 02 03 04 give 0x04030201. The top byte is widened
// to uint32 before the shift by 24, because shifting a promoted int byte of 0x80 or more that far
// would overflow int.
std::uint32_t word_at(const Bytes& bytes, std::size_t offset)
{
    return static_cast<std::uint32_t>(bytes[offset]) | bytes[offset + 1] << 8 |
           bytes[offset + 2] << 16 | static_cast<std::uint32_t>(bytes[offset + 3]) << 24;
}

std::vector<std::uint32_t> frequencies(const Settings& settings)
{
    std::vector<std::uint32_t> found;
    for (const Channel& channel : settings.channels)
        found.push_back(channel.frequency);
    return found;
}

// Whether a worker sleeping on the port would wake now.
bool wakes_now(const SimPort& port)
{
    // ready_now covers bytes the port already holds. The descriptor is polled with a zero timeout,
    // so the check never blocks. A result of 1 means the single entry reported an event.
    const ReadReadiness readiness = port.readiness();
    pollfd entry{readiness.descriptor, POLLIN, 0};
    return readiness.ready_now || ::poll(&entry, 1, 0) == 1;
}

TEST(SimPort, StartsWithNoiseThenTimesOutAtOnceAndLetsTheWorkerSleep)
{
    SimRig rig;
    EXPECT_TRUE(wakes_now(rig.port));
    // A fresh port hands out exactly these six noise bytes in its first read.
    EXPECT_EQ(rig.read_once(), (Bytes{0x1B, 0x5B, 0x30, 0x6D, 0x0D, 0x0D}));
    std::array<std::uint8_t, 512> buffer{};
    // Once the noise is drained, a read returns TimedOut at once instead of blocking.
    EXPECT_EQ(rig.port.read(buffer).status, ReadStatus::TimedOut);
    EXPECT_FALSE(wakes_now(rig.port));

    // A write queues a reply, and that must wake a worker sleeping on the port.
    ASSERT_TRUE(rig.port.write_all(kRequest));
    EXPECT_TRUE(wakes_now(rig.port));
}

TEST(SimPort, ARequestQueuesAReportAndTheBannerHandedOutInSixtyFourByteReads)
{
    SimRig rig;
    // Draining the noise first leaves only the reply's bytes to count.
    rig.read_all();
    ASSERT_TRUE(rig.port.write_all(kRequest));
    std::vector<std::size_t> sizes;
    Bytes all;
    for (const Bytes& chunk : rig.read_all()) {
        sizes.push_back(chunk.size());
        all.insert(all.end(), chunk.begin(), chunk.end());
    }
    // All 174 bytes come out at most 64 per read: 64 + 64 + 46.
    EXPECT_EQ(sizes, (std::vector<std::size_t>{64, 64, 46}));

    FrameDecoder decoder;
    const auto frames = decoder.decode(all);
    ASSERT_EQ(frames.size(), 2u);
    const Frame& report = frames[0];
    EXPECT_EQ(report.dst, 0xFF);
    ASSERT_EQ(report.payload.size(), 144u);
    EXPECT_EQ(all[150], 0x0D);
    EXPECT_EQ(all[151], 0x0D);

    // Channel numbers are left 0, and the header words but the serial number
    // and the range add up to 0.
    std::uint32_t sum = 0;
    for (std::size_t offset = 0; offset < kHeaderSize; offset += 4) {
        // The words are summed in uint32 and wrap around, so the check is that the remaining words
        // add up to 0 modulo 2^32.
        if (offset != 24 && offset != 52 && offset != 56) sum += word_at(report.payload, offset);
    }
    EXPECT_EQ(sum, 0u);
    for (std::size_t entry = 0; entry < 10; ++entry) {
        // Entries follow the header 8 bytes apart, and byte 4 of each entry is checked.
        EXPECT_EQ(report.payload[kHeaderSize + 8 * entry + 4], 0) << "entry " << entry;
    }
    const auto decoded = Settings::decode(report.payload);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(*decoded, sim_unit_settings(1001, 215000, 217000, 10)); // numbered 1 to 10 again

    const std::string banner = "QEL 9.99 sn1001";
    Bytes text(banner.begin(), banner.end());
    text.push_back(0);
    // The banner is the text with the unit's serial, ending in a zero byte, in a text-command
    // frame.
    EXPECT_EQ(frames[1], (Frame{text, 0, 0, kCommandText}));
}

TEST(SimPort, TwoRequestsInOneWriteGiveTwoReplies)
{
    SimRig rig;
    Bytes twice = kRequest;
    twice.insert(twice.end(), kRequest.begin(), kRequest.end());
    // The noise is not drained here, so getting exactly four frames also shows that the decoder
    // skips the noise bytes. Replies come in request order: report, banner, report, banner.
    ASSERT_TRUE(rig.port.write_all(twice));
    const auto frames = rig.replies();
    ASSERT_EQ(frames.size(), 4u);
    EXPECT_EQ(frames[0], frames[2]);
    EXPECT_EQ(frames[1], frames[3]);
}

TEST(SimPort, AWriteKeepsTheUnitsSerialNumberAndRange)
{
    SimRig rig;
    // These settings carry serial 7 and a range of 100000 to 300000. Their channels are spread
    // over that range, well outside the unit's own range, yet the unit keeps them as written.
    Settings written = sim_unit_settings(7, 100000, 300000, 10);
    written.unitName = "RENAMED";
    written.channels[0].frequency = 215005;
    ASSERT_TRUE(rig.port.write_all(Frame::encode(kCommandSettings, 0, 0, written.encode())));

    Settings expected = written;
    expected.unitSerialNum = 1001;
    expected.minFreq = 215000;
    expected.maxFreq = 217000;
    // The unit takes the name and channels but keeps its own serial and range. Its next report
    // carries exactly these settings.
    EXPECT_EQ(rig.port.settings(), expected);
    ASSERT_TRUE(rig.port.write_all(kRequest));
    const auto frames = rig.replies();
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(Settings::decode(frames[0].payload), expected);
}

TEST(SimPort, WritesThatAreNotSettingsChangeNothing)
{
    Settings eleven = sim_unit_settings(1001, 215000, 217000, 11);
    Bytes unmarked = eleven.encode();
    // Overwriting the first payload byte breaks the marker the unit looks for.
    unmarked[0] = 0x45;
    const std::vector<std::pair<const char*, Bytes>> cases{
        {"eleven channels", Frame::encode(kCommandSettings, 0, 0, eleven.encode())},
        {"no marker", Frame::encode(kCommandSettings, 0, 0, unmarked)},
        {"another command", Frame::encode(0x81, 0, 0, eleven.encode())},
        {"noise", Bytes{1, 2, 3}},
    };
    for (const auto& [name, bytes] : cases) {
        // Each case gets a fresh rig, so no case can see the state left by another.
        SimRig rig;
        rig.read_all();
        ASSERT_TRUE(rig.port.write_all(bytes)) << name;
        EXPECT_EQ(rig.port.settings(), sim_unit_settings(1001, 215000, 217000, 10)) << name;
        // A refused write queues no reply either.
        EXPECT_TRUE(rig.read_all().empty()) << name;
    }
}

TEST(SimPort, UnpluggedFailsEveryReadEvenWithBytesQueued)
{
    SimRig rig;
    rig.read_all();
    EXPECT_FALSE(wakes_now(rig.port));
    rig.flag->unplug();
    // The unplugged flag must show through readiness even with nothing queued.
    EXPECT_TRUE(wakes_now(rig.port)) << "a sleeping worker must learn of the unplugging";
    // Writing still succeeds after unplugging. Only reads fail, and the reply queued here is never
    // handed out.
    ASSERT_TRUE(rig.port.write_all(kRequest));
    std::array<std::uint8_t, 512> buffer{};
    // Two reads show the failure holds rather than firing once.
    for (int i = 0; i < 2; ++i) {
        const ReadResult result = rig.port.read(buffer);
        EXPECT_EQ(result.status, ReadStatus::Failed);
        EXPECT_EQ(result.error, (IoError{IoErrorKind::BrokenPipe, "broken pipe"}));
    }
}

TEST(SimUnitSettings, ChannelsAreSpreadOnTheFiveKilohertzStep)
{
    const Settings first = sim_unit_settings(1001, 215000, 217000, 10);
    std::vector<std::uint32_t> expected;
    for (std::uint32_t k = 1; k <= 10; ++k)
        expected.push_back(215000 + 180 * k);
    EXPECT_EQ(frequencies(first), expected);
    EXPECT_EQ(first.unitName, "SIM-1001");
    EXPECT_TRUE(first.channels[0].channelEnable);
    EXPECT_FALSE(first.channels[1].channelEnable);

    expected.clear();
    for (std::uint32_t k = 1; k <= 8; ++k)
        expected.push_back(192000 + 2775 * k);
    EXPECT_EQ(frequencies(sim_unit_settings(1002, 192000, 216975, 8)), expected);

    EXPECT_TRUE(sim_unit_settings(1, 215000, 217000, 0).channels.empty());
    EXPECT_EQ(frequencies(sim_unit_settings(1, 100000, 100010, 2)),
              (std::vector<std::uint32_t>{100000, 100000}));
}

TEST(SimUnits, ChannelCountsThatCannotBeFramedAreRefused)
{
    // With port scanning off, only the simulated units can appear in the manager.
    auto [manager, forward] = Manager::start(PortScan::Off);
    // 4294967295 is the largest std::uint32_t. The refusal carries the count that was asked for.
    for (std::uint32_t count : {24u, 4294967295u}) {
        auto added = add_sim_unit(manager, "TOO-MANY", 1, 215000, 217000, count);
        ASSERT_FALSE(added) << count;
        EXPECT_EQ(added.error().count, count);
    }
    // A refused unit is neither registered for unplugging nor added to the manager.
    EXPECT_FALSE(sim_units().unplug("TOO-MANY"));
    EXPECT_TRUE(manager.units().with_locked([](const UnitsMap& map) { return map.empty(); }));
}

// Two simulated units through the real engine: they announce, are listed, a
// write is confirmed by the unit's next report, and unplugging one removes it.
TEST(SimUnits, EndToEndThroughTheManager)
{
    auto [manager, forward] = Manager::start(PortScan::Off);
    ASSERT_TRUE(add_sim_unit(manager, "SIM0001", 1001, 215000, 217000, 10));
    ASSERT_TRUE(add_sim_unit(manager, "SIM0002", 1002, 192000, 216975, 8));

    std::map<std::string, std::vector<std::size_t>> kinds;
    // operator[] creates each unit's list on first use. An empty event stops the test through
    // ASSERT instead of looping forever.
    while (kinds["SIM0001"].size() < 3 || kinds["SIM0002"].size() < 3) {
        auto event = testing::next_event(forward);
        ASSERT_TRUE(event);
        kinds[*event->uuid()].push_back(event->value.index());
    }
    // Connected, Settings, Version for each, in that order.
    EXPECT_EQ(kinds["SIM0001"], (std::vector<std::size_t>{0, 2, 3}));
    EXPECT_EQ(kinds["SIM0002"], (std::vector<std::size_t>{0, 2, 3}));

    const auto units = manager.snapshot();
    ASSERT_EQ(units.size(), 2u);
    EXPECT_EQ(units[0].uuid, "SIM0001");
    EXPECT_EQ(units[0].port, "simulator");
    EXPECT_EQ(units[0].version, "QEL 9.99 sn1001");
    ASSERT_TRUE(units[1].settings);
    // The last of SIM0002's eight channels is 192000 + 2775 × 8 = 214200.
    EXPECT_EQ(units[1].settings->channels.back().frequency, 214200u);

    // The written serial number and range never reach the unit, so the write
    // is confirmed as it is read back.
    Settings edited = *units[0].settings;
    edited.unitName = "STAGE-LEFT";
    edited.channels[0].frequency = 215005;
    edited.unitSerialNum = 7;
    edited.minFreq = 100000;
    ASSERT_TRUE(manager.write("SIM0001", edited, false, false));
    std::optional<WriteResult> outcome;
    // Other events, such as further reports, are skipped until the write's outcome arrives.
    while (!outcome) {
        auto event = testing::next_event(forward);
        ASSERT_TRUE(event);
        if (auto* finished = std::get_if<EngineEvent::WriteFinished>(&event->value)) {
            EXPECT_EQ(finished->uuid, "SIM0001");
            outcome = finished->outcome;
        }
    }
    EXPECT_EQ(*outcome, WriteResult{WriteResult::Confirmed{}});
    // The event right after the outcome is the unit's report, which carries the new name.
    auto after = testing::next_event(forward);
    ASSERT_TRUE(after);
    ASSERT_TRUE(std::holds_alternative<EngineEvent::Settings>(after->value));
    EXPECT_EQ(std::get<EngineEvent::Settings>(after->value).settings.unitName, "STAGE-LEFT");

    // Unplugging makes SIM0002's worker fail its next read with BrokenPipe, and the manager
    // reports this as Disconnected with the error text.
    ASSERT_TRUE(sim_units().unplug("SIM0002"));
    for (;;) {
        auto event = testing::next_event(forward);
        ASSERT_TRUE(event);
        if (auto* gone = std::get_if<EngineEvent::Disconnected>(&event->value)) {
            EXPECT_EQ(*gone, (EngineEvent::Disconnected{"SIM0002",
                                                        "read failed: broken pipe (BrokenPipe)"}));
            break;
        }
    }
    // The manager has dropped the unplugged unit, leaving only SIM0001.
    ASSERT_EQ(manager.snapshot().size(), 1u);
    EXPECT_EQ(manager.snapshot()[0].uuid, "SIM0001");
    EXPECT_TRUE(sim_units().unplug("SIM0001")); // lets its worker end with the test
}

} // namespace
} // namespace qel
