// The device worker on a scripted port with a simulated clock. Each test plays
// a unit through a timeline (bytes arriving, commands, the stream ending), runs
// the worker to its end on the test thread and then reads what it wrote and
// which events it sent when. Times are simulated, so 12-second scenarios take
// milliseconds and come out the same on every run.
#include "device/device_worker.h"
#include "device/text_line.h"
#include "device_fakes.h"
#include "frame/stale_frame.h"
#include "sim/sim_units.h"

#include <cstdlib>
#include <gtest/gtest.h>

namespace qel {
namespace {

using namespace qel::testing;

// Trace lines are part of what the worker promises; switch the trace on
// before anything in this program asks whether it is on.
const bool kTraceOn = [] { return setenv("QEL_TRACE", "1", 1) == 0; }();

const std::string kUuid = "UNIT1";

Settings unit_settings()
{
    return sim_unit_settings(1001, 215000, 217000, 10);
}

struct WorkerRig {
    WorkerRig()
    {
        auto [sender, receiver] = make_command_channel();
        commands = std::move(sender);
        command_receiver = std::move(receiver);
    }

    // Runs the worker until it stops and gives back everything it sent.
    const std::vector<TimedEvent>& run()
    {
        ::testing::internal::CaptureStderr();
        device_worker(kUuid, std::make_unique<BorrowedPort>(port), events_sender,
                      std::move(command_receiver), WorkerOptions{.token = 7, .clock = &clock});
        trace = ::testing::internal::GetCapturedStderr();
        port.collect_events();
        return port.seen;
    }

    void write_at(Duration when, Settings settings)
    {
        port.at(when, [this, settings] {
            ASSERT_TRUE(commands->send(DeviceCommand{DeviceCommand::Write{settings}}));
        });
    }

    // Queued before the worker starts, so its first cycle takes it.
    void write_first(const Settings& settings)
    {
        ASSERT_TRUE(commands->send(DeviceCommand{DeviceCommand::Write{settings}}));
    }

    void end_at(Duration when)
    {
        port.at(when, [this] { port.end_stream(); });
    }

    FakeClock clock;
    std::pair<EventSender, EventReceiver> events = make_event_channel();
    EventSender& events_sender = events.first;
    std::optional<Sender<DeviceCommand>> commands;
    Receiver<DeviceCommand> command_receiver;
    ScriptedPort port{clock, events.second};
    std::string trace;
};

template <typename T>
std::vector<TimedEvent> only(const std::vector<TimedEvent>& events)
{
    std::vector<TimedEvent> picked;
    for (const auto& event : events) {
        if (std::holds_alternative<T>(event.event.value)) picked.push_back(event);
    }
    return picked;
}

WriteResult outcome_of(const TimedEvent& event)
{
    return std::get<EngineEvent::WriteFinished>(event.event.value).outcome;
}

const WriteResult kConfirmed{WriteResult::Confirmed{}};
const WriteResult kNoAnswer{WriteResult::NoAnswer{}};
const WriteResult kBusy{WriteResult::Busy{}};

// --- deadlines ---------------------------------------------------------------

// The worker sleeps between cycles until its next deadline, so in simulated
// time every timed step lands exactly on its instant: a poll, a Refresh, a
// write's polls and its NoAnswer, a stale partial frame given up, the end.
TEST(DeviceWorkerDeadlines, EveryTimedStepHappensAtItsInstant)
{
    WorkerRig rig;
    rig.port.at(2s,
                [&] { ASSERT_TRUE(rig.commands->send(DeviceCommand{DeviceCommand::Refresh{}})); });
    rig.write_at(3s, unit_settings());
    // A unit that broke off in a long frame and then sent a whole line: the
    // line is stuck behind the candidate until it goes stale.
    rig.port.at(10s, [&] {
        rig.port.queue(Bytes{0xAA, 0x00, 0xFF});
        rig.port.queue(text_frame(Bytes{'o', 'k'}));
    });
    rig.end_at(11s);
    const auto& events = rig.run();

    constexpr Duration kJustAfter{1};      // "more than" a span: one clock step past it
    constexpr Duration kWriteTime = 150ms; // thirty chunks, each followed by 5 ms
    const Duration sent = 3s + kWriteTime;
    EXPECT_EQ(rig.port.settings_sent, (std::vector<Duration>{sent}));
    // A request is seen whole with its second chunk, 5 ms after it began.
    std::vector<Duration> polls_begun;
    for (const Duration seen : rig.port.polls)
        polls_begun.push_back(seen - 5ms);
    EXPECT_EQ(polls_begun,
              (std::vector<Duration>{0s, 2s, sent + 1s, sent + 2500ms, sent + 4s, sent + 5500ms}));

    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].event, (EngineEvent{EngineEvent::WriteFinished{kNoAnswer, kUuid}, 7}));
    EXPECT_EQ(events[0].at, sent + 6s + kJustAfter);
    EXPECT_EQ(events[1].event, (EngineEvent{EngineEvent::Version{kUuid, "ok"}, 7}));
    EXPECT_EQ(events[1].at, 10s + kStaleFrameAge + kJustAfter);
    EXPECT_EQ(events[2].event, (EngineEvent{EngineEvent::Disconnected{kUuid, "device closed"}, 7}));
    EXPECT_EQ(events[2].at, 11s);
}

// --- polling ---------------------------------------------------------------

TEST(DeviceWorkerPolling, FirstPollAtOnceThenEveryFiveSecondsAndSilenceMakesNoEvents)
{
    WorkerRig rig;
    rig.end_at(12s);
    const auto& events = rig.run();

    ASSERT_EQ(rig.port.polls.size(), 3u);
    EXPECT_LT(rig.port.polls[0], 50ms);
    EXPECT_GE(rig.port.polls[1] - rig.port.polls[0], 5s);
    EXPECT_LT(rig.port.polls[1] - rig.port.polls[0], 5s + 50ms);
    EXPECT_GE(rig.port.polls[2] - rig.port.polls[1], 5s);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].event, (EngineEvent{EngineEvent::Disconnected{kUuid, "device closed"}, 7}));
}

TEST(DeviceWorkerPolling, RefreshPollsInTheSameCycleAndRestartsTheCount)
{
    WorkerRig rig;
    rig.port.at(2s,
                [&] { ASSERT_TRUE(rig.commands->send(DeviceCommand{DeviceCommand::Refresh{}})); });
    rig.end_at(11s);
    rig.run();

    ASSERT_EQ(rig.port.polls.size(), 3u);
    EXPECT_GE(rig.port.polls[1], 2s);
    EXPECT_LT(rig.port.polls[1], 2s + 50ms);
    EXPECT_GE(rig.port.polls[2] - rig.port.polls[1], 5s);
    EXPECT_LT(rig.port.polls[2] - rig.port.polls[1], 5s + 50ms);
}

TEST(DeviceWorkerPolling, FramesGoOutInFiveByteChunksEachFlushedAndFollowedByAPause)
{
    WorkerRig rig;
    rig.write_first(unit_settings());
    rig.end_at(500ms);
    rig.run();

    // The write (150 bytes) comes first, and no poll before the gate opens.
    std::vector<PortCall> writes;
    for (std::size_t i = 0; i < rig.port.calls.size(); ++i) {
        const PortCall& call = rig.port.calls[i];
        if (call.kind != PortCall::Kind::Write) continue;
        ASSERT_LT(i + 1, rig.port.calls.size());
        EXPECT_EQ(rig.port.calls[i + 1].kind, PortCall::Kind::Flush) << "write " << writes.size();
        writes.push_back(call);
    }
    ASSERT_EQ(writes.size(), 30u);
    for (std::size_t i = 0; i < writes.size(); ++i) {
        EXPECT_EQ(writes[i].bytes.size(), 5u) << "chunk " << i;
        if (i > 0) {
            EXPECT_EQ(writes[i].at - writes[i - 1].at, 5ms) << "chunk " << i;
        }
    }
    EXPECT_NE(rig.trace.find("UNIT1 tx aa "), std::string::npos);
    EXPECT_NE(rig.trace.find("UNIT1 tx done in 150 ms"), std::string::npos);
}

// --- write confirmation ------------------------------------------------------

TEST(DeviceWorkerConfirmation, ReportAfterTheGateConfirmsAheadOfItsSettingsEvent)
{
    WorkerRig rig;
    Settings written = unit_settings();
    Settings reported = written;
    reported.curPresetIndex = 3; // the unit's own business
    rig.write_first(written);
    rig.port.at(1200ms, [&] { rig.port.queue(report_frame(reported)); });
    rig.end_at(1300ms);
    const auto& events = rig.run();

    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].event, (EngineEvent{EngineEvent::WriteFinished{kConfirmed, kUuid}, 7}));
    EXPECT_EQ(events[1].event, (EngineEvent{EngineEvent::Settings{kUuid, reported}, 7}));
    EXPECT_GE(events[0].at, 1200ms);
    EXPECT_EQ(rig.port.settings_sent.size(), 1u);
}

TEST(DeviceWorkerConfirmation, ReportBeforeTheGateOnlyReportsAndThePollAtOneSecondConfirms)
{
    WorkerRig rig;
    Settings written = unit_settings();
    rig.write_first(written);
    rig.port.at(400ms, [&] {
        rig.port.queue(report_frame(written));
        rig.port.unit = written; // answers the poll at 1 s
    });
    rig.end_at(2s);
    const auto& events = rig.run();

    const auto settings = only<EngineEvent::Settings>(events);
    const auto finished = only<EngineEvent::WriteFinished>(events);
    ASSERT_EQ(settings.size(), 2u);
    ASSERT_EQ(finished.size(), 1u);
    ASSERT_EQ(rig.port.settings_sent.size(), 1u);
    const Duration sent = rig.port.settings_sent[0];
    EXPECT_LT(settings[0].at, 500ms);
    EXPECT_GE(finished[0].at, sent + 1s);
    EXPECT_EQ(outcome_of(finished[0]), kConfirmed);
    ASSERT_FALSE(rig.port.polls.empty());
    EXPECT_GE(rig.port.polls[0], sent + 1s);
}

TEST(DeviceWorkerConfirmation, MismatchNamesWhatDiffersInKeyOrder)
{
    struct Case {
        const char* name;
        std::function<void(Settings&)> change;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases{
        {"channel and led",
         [](Settings& s) {
             s.channels[2].frequency += 5;
             s.led = LedLabel::Dim;
         },
         {"channel 3", "led"}},
        {"name and equaliser",
         [](Settings& s) {
             s.unitName = "OTHER";
             s.audioEq = AudioEqLabel::BoostLow;
         },
         {"audioEq", "unitName"}},
        {"channel count", [](Settings& s) { s.channels.resize(8); }, {"channels"}},
        {"a channel's flag and the preset index",
         [](Settings& s) {
             s.channels[9].votingEnable = true;
             s.curPresetIndex = 9;
         },
         {"channel 10"}},
    };
    for (const Case& c : cases) {
        WorkerRig rig;
        Settings reported = unit_settings();
        c.change(reported);
        rig.port.unit = reported;
        rig.write_first(unit_settings());
        rig.end_at(1500ms);
        const auto finished = only<EngineEvent::WriteFinished>(rig.run());
        ASSERT_EQ(finished.size(), 1u) << c.name;
        EXPECT_EQ(outcome_of(finished[0]), (WriteResult{WriteResult::Mismatch{c.expected}}))
            << c.name;
    }
}

TEST(DeviceWorkerConfirmation, UnknownRangeNeverConfirmsAndNoAnswerComesOnceAfterSixSeconds)
{
    WorkerRig rig;
    Settings reported = unit_settings();
    reported.minFreq = 0;
    rig.port.unit = reported;
    rig.write_first(unit_settings());
    rig.end_at(14s);
    const auto& events = rig.run();

    const auto finished = only<EngineEvent::WriteFinished>(events);
    ASSERT_EQ(finished.size(), 1u);
    EXPECT_EQ(outcome_of(finished[0]), kNoAnswer);
    ASSERT_EQ(rig.port.settings_sent.size(), 1u);
    const Duration sent = rig.port.settings_sent[0];
    EXPECT_GT(finished[0].at, sent + 6s);
    EXPECT_LT(finished[0].at, sent + 6s + 50ms);
    // Polls while waiting every 1.5 s from 1 s, then back to every 5 s.
    ASSERT_GE(rig.port.polls.size(), 5u);
    const std::vector<Duration> waiting{1s, 2500ms, 4s, 5500ms};
    for (std::size_t i = 0; i < waiting.size(); ++i) {
        EXPECT_GE(rig.port.polls[i], sent + waiting[i]) << "poll " << i;
        EXPECT_LT(rig.port.polls[i], sent + waiting[i] + 50ms) << "poll " << i;
    }
    EXPECT_GE(rig.port.polls[4] - rig.port.polls[3], 5s);
    EXPECT_EQ(only<EngineEvent::Settings>(events).size(), rig.port.polls.size());
}

TEST(DeviceWorkerConfirmation, SecondWriteWhileWaitingIsBusyAndTheFirstKeepsItsOutcome)
{
    WorkerRig rig;
    rig.write_first(unit_settings());
    Settings second = unit_settings();
    second.unitName = "SECOND";
    rig.write_at(2s, second);
    rig.end_at(7s);
    const auto& events = rig.run();

    const auto finished = only<EngineEvent::WriteFinished>(events);
    ASSERT_EQ(finished.size(), 2u);
    EXPECT_EQ(outcome_of(finished[0]), kBusy);
    EXPECT_LT(finished[0].at, 2s + 50ms);
    EXPECT_GT(finished[1].at, 6s);
    EXPECT_EQ(outcome_of(finished[1]), kNoAnswer);
    EXPECT_EQ(rig.port.settings_sent.size(), 1u);
}

// --- stopping ----------------------------------------------------------------

TEST(DeviceWorkerStop, EachCauseTracesItsReasonAndEndsWithDisconnected)
{
    const IoError broken{IoErrorKind::BrokenPipe, "broken pipe"};
    const IoError io{IoErrorKind::Other, "Input/output error"};
    struct Case {
        const char* name;
        std::function<void(WorkerRig&)> script;
        std::string reason;
        std::vector<EngineEvent::Variant> before; // events ahead of Disconnected
    };
    const std::vector<Case> cases{
        {"stream ended", [](WorkerRig& rig) { rig.end_at(1s); }, "device closed", {}},
        {"read error",
         [&](WorkerRig& rig) { rig.port.at(1s, [&rig, broken] { rig.port.fail_reads(broken); }); },
         "read failed: broken pipe (BrokenPipe)",
         {}},
        {"command channel closed",
         [](WorkerRig& rig) { rig.port.at(1s, [&rig] { rig.commands.reset(); }); },
         "stopped",
         {}},
        {"settings write failed",
         [&](WorkerRig& rig) {
             rig.port.write_error =
                 [io](std::span<const std::uint8_t> bytes) -> std::optional<IoError> {
                 // Only the settings frame's first chunk (length byte above 4) fails.
                 if (bytes.size() > 2 && bytes[0] == 0xAA && bytes[2] > 4) return io;
                 return std::nullopt;
             };
             rig.write_at(1s, unit_settings());
         },
         "write failed: Input/output error",
         {EngineEvent::WriteFinished{WriteResult{WriteResult::WriteFailed{io.text}}, kUuid}}},
        {"poll failed",
         [&](WorkerRig& rig) {
             rig.port.write_error = [io](std::span<const std::uint8_t>) -> std::optional<IoError> {
                 return io;
             };
         },
         "write failed: Input/output error",
         {}},
    };
    for (const Case& c : cases) {
        WorkerRig rig;
        c.script(rig);
        const auto& events = rig.run();

        ASSERT_EQ(events.size(), c.before.size() + 1) << c.name;
        for (std::size_t i = 0; i < c.before.size(); ++i) {
            EXPECT_EQ(events[i].event, (EngineEvent{c.before[i], 7})) << c.name;
        }
        EXPECT_EQ(events.back().event, (EngineEvent{EngineEvent::Disconnected{kUuid, c.reason}, 7}))
            << c.name;
        EXPECT_TRUE(rig.port.closed) << c.name;
        EXPECT_NE(rig.trace.find("UNIT1 worker stopped: " + c.reason + "\n"), std::string::npos)
            << c.name << "\n"
            << rig.trace;
    }
}

TEST(DeviceWorkerStop, QueuedCommandsAreTakenBeforeTheClosedChannelStopsTheWorker)
{
    WorkerRig rig;
    rig.port.at(1s, [&] {
        ASSERT_TRUE(rig.commands->send(DeviceCommand{DeviceCommand::Write{unit_settings()}}));
        ASSERT_TRUE(rig.commands->send(DeviceCommand{DeviceCommand::Write{unit_settings()}}));
        rig.commands.reset();
    });
    const auto& events = rig.run();

    // The first Write goes out, the second is Busy right after it (a queued
    // command keeps the worker from sleeping), and only then "stopped"; the
    // waiting write gets no outcome of its own.
    EXPECT_EQ(rig.port.settings_sent, (std::vector<Duration>{1s + 150ms}));
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(outcome_of(events[0]), kBusy);
    EXPECT_EQ(events[0].at, 1s + 150ms);
    EXPECT_EQ(events[1].event, (EngineEvent{EngineEvent::Disconnected{kUuid, "stopped"}, 7}));
}

// --- frames from the unit ----------------------------------------------------

TEST(DeviceWorkerFrames, TextLinesBecomeVersionEvents)
{
    struct Case {
        const char* name;
        Bytes payload;
        std::string text;
    };
    auto bytes = [](std::string_view text) { return Bytes(text.begin(), text.end()); };
    Bytes banner = bytes("QEL 9.99 sn1001");
    banner.push_back(0);
    Bytes after_zero = bytes("QEL 1.0");
    after_zero.push_back(0);
    after_zero.push_back('x');
    const std::vector<Case> cases{
        {"banner with its 0 byte", banner, "QEL 9.99 sn1001"},
        {"bytes after the 0 byte", after_zero, "QEL 1.0"},
        {"blanks and line ends", bytes("  abc\r\n"), "abc"},
        {"empty", {}, ""},
        {"only white space", bytes("\t \x0B\x0C"), ""},
        {"Unicode white space", bytes("\xE3\x80\x80\xC2\xA0QEL\xE2\x80\xA8\xC2\x85"), "QEL"},
        {"white space inside stays",
         bytes(" a\xE2\x80\x83"
               "b "),
         "a\xE2\x80\x83"
         "b"},
        {"invalid UTF-8", bytes("A\xFF"), "A\xEF\xBF\xBD"},
        {"non-breaking-looking letters stay", bytes("\xC3\xA9"), "\xC3\xA9"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(text_line(c.payload), c.text) << c.name;

    // Through the worker, the empty text is still an event.
    WorkerRig rig;
    rig.port.at(100ms, [&] { rig.port.queue(text_frame({})); });
    rig.end_at(200ms);
    const auto& events = rig.run();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].event, (EngineEvent{EngineEvent::Version{kUuid, ""}, 7}));
}

TEST(DeviceWorkerFrames, UnusableSettingsFramesAreTracedAndMakeNoEvent)
{
    Bytes too_short_record{0x44, 0x33, 0x22, 0x11};
    Bytes bad_checksum = report_frame(unit_settings());
    bad_checksum[1] ^= 0xFF;
    struct Case {
        const char* name;
        Bytes frame;
        std::string trace;
    };
    const std::vector<Case> cases{
        {"three payload bytes", Frame::encode(0x80, 0, 0, Bytes{1, 2, 3}),
         "UNIT1 settings frame ignored: struct type None\n"},
        {"another struct type", Frame::encode(0x80, 0, 0, Bytes{1, 0, 0, 0, 9}),
         "UNIT1 settings frame ignored: struct type Some(1)\n"},
        {"record too short", Frame::encode(0x80, 0, 0, too_short_record),
         "UNIT1 settings not decoded: TooShort(4)\n"},
        {"bad checksum", bad_checksum, "UNIT1 bad checksum, 1 dropped so far\n"},
        {"another command", Frame::encode(0x31, 2, 3, Bytes{7}),
         "UNIT1 frame cmd 31 src 02 dst 03 len 1\n"},
    };
    for (const Case& c : cases) {
        WorkerRig rig;
        rig.port.at(100ms, [&] { rig.port.queue(c.frame); });
        rig.end_at(200ms);
        const auto& events = rig.run();
        EXPECT_EQ(events.size(), 1u) << c.name; // Disconnected only
        EXPECT_NE(rig.trace.find(c.trace), std::string::npos) << c.name << "\n" << rig.trace;
    }
}

TEST(DeviceWorkerFrames, AStalePartialFrameIsGivenUpSoTheNextFrameGetsThrough)
{
    WorkerRig rig;
    // A unit that broke off early in a long frame, then sent a whole line
    // later: without giving the stale candidate up, the line would wait
    // inside it until 255 more bytes came.
    rig.port.at(100ms, [&] { rig.port.queue(Bytes{0xAA, 0x00, 0xFF}); });
    rig.port.at(400ms, [&] { rig.port.queue(text_frame(Bytes{'a', 'b', 'c'})); });
    rig.end_at(600ms);
    const auto versions = only<EngineEvent::Version>(rig.run());
    ASSERT_EQ(versions.size(), 1u);
    EXPECT_EQ(versions[0].event, (EngineEvent{EngineEvent::Version{kUuid, "abc"}, 7}));
}

} // namespace
} // namespace qel
