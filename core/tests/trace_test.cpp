// The trace switch, the stamp of a line and the hex dump as pure functions,
// then the once-per-process behaviour in a child process of its own (a death
// test re-runs this program), since the switch can be settled only once.
#include "trace/trace.h"

#include <chrono>
#include <cstdlib>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <unistd.h>
#include <vector>

namespace qel {
namespace {

using namespace std::chrono_literals;

TEST(TraceSwitch, OnlyUnsetEmptyAndZeroLeaveItOff)
{
    struct Case {
        const char* value;
        bool on;
    };
    const Case cases[] = {
        {nullptr, false}, {"", false},     {"0", false},  {"00", true},   {" 0", true},
        {"1", true},      {"false", true}, {"yes", true}, {"\xff", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(trace_switch_on(c.value), c.on) << (c.value ? c.value : "(unset)");
    }
}

TEST(TraceFormat, StampIsSecondsInFourPlacesAndCutMilliseconds)
{
    struct Case {
        std::chrono::steady_clock::duration elapsed;
        const char* line;
    };
    const Case cases[] = {
        {0ns, "qel    0.000 m\n"},
        {999us, "qel    0.000 m\n"},
        {3500ms, "qel    3.500 m\n"},
        {59999900us, "qel   59.999 m\n"},
        {9999s, "qel 9999.000 m\n"},
        {10000500ms, "qel 10000.500 m\n"},
        {12345067800us, "qel 12345.067 m\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(format_trace_line(c.elapsed, "m"), c.line)
            << std::chrono::duration_cast<std::chrono::microseconds>(c.elapsed).count() << " us";
    }
}

TEST(TraceFormat, MessageIsWrittenAsGiven)
{
    EXPECT_EQ(format_trace_line(1ms, "SIM0001 frame cmd 80 src 00 dst ff len 144"),
              "qel    0.001 SIM0001 frame cmd 80 src 00 dst ff len 144\n");
}

TEST(HexDump, LowerCaseBytesSeparatedBySingleBlanks)
{
    using Bytes = std::vector<std::uint8_t>;
    EXPECT_EQ(hex_dump(Bytes{0xAA, 0x2E, 0x04, 0x00, 0x00, 0x80, 0x44, 0x33, 0x22, 0x11}),
              "aa 2e 04 00 00 80 44 33 22 11");
    EXPECT_EQ(hex_dump(Bytes{0x0A}), "0a");
    EXPECT_EQ(hex_dump(Bytes{0xFF, 0xF0}), "ff f0");
    EXPECT_EQ(hex_dump(Bytes{}), "");
}

// The switch settles once per process, so these run in child processes of
// their own: a death test in the "threadsafe" style re-runs this program for
// the one test and matches what the child wrote to standard error.
class TraceProcess : public testing::Test {
protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

// Sets QEL_TRACE (nullptr unsets it), traces, flips the variable and traces
// again; the second line shows whether the flip was ignored.
[[noreturn]] void trace_twice(const char* value)
{
    if (value)
        ::setenv("QEL_TRACE", value, 1);
    else
        ::unsetenv("QEL_TRACE");
    const bool on = trace_enabled();
    trace_line("first");
    ::setenv("QEL_TRACE", on ? "0" : "1", 1);
    trace_line("second");
    std::_Exit(trace_enabled() == on ? 0 : 1);
}

TEST_F(TraceProcess, OffValuesWriteNothingEvenAfterTheVariableChanges)
{
    for (const char* value : {static_cast<const char*>(nullptr), "", "0"}) {
        EXPECT_EXIT(trace_twice(value), testing::ExitedWithCode(0),
                    testing::Not(testing::HasSubstr("qel ")))
            << (value ? value : "(unset)");
    }
}

TEST_F(TraceProcess, OnValuesWriteStampedLinesEvenAfterTheVariableChanges)
{
    // The stamps count from the first trace_enabled, a moment ago.
    for (const char* value : {"00", " 0", "1"}) {
        EXPECT_EXIT(trace_twice(value), testing::ExitedWithCode(0),
                    testing::ContainsRegex("qel    0\\.[0-9]{3} first\n"
                                           "qel    0\\.[0-9]{3} second\n"))
            << value;
    }
}

// Every line a thread traces arrives whole, never cut by another thread's.
[[noreturn]] void trace_from_threads()
{
    ::setenv("QEL_TRACE", "1", 1);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([t] {
            const std::string message = "t" + std::to_string(t) + " " + std::string(200, 'x');
            for (int i = 0; i < 50; ++i)
                trace_line(message);
        });
    }
    for (auto& thread : threads)
        thread.join();
    std::_Exit(0);
}

TEST_F(TraceProcess, LinesOfConcurrentThreadsDoNotMix)
{
    // A whole line is "qel", the stamp, "t<digit> " and 200 x's. (Checked by
    // hand: std::regex trips g++ 12's uninitialised-use warning under the
    // sanitizers.)
    const auto is_whole = [](std::string_view line) {
        if (!line.starts_with("qel ") || line.size() < 4 + 8 + 1 + 3 + 200) return false;
        const std::string_view stamp = line.substr(4, 8);
        const std::string_view rest = line.substr(4 + 8);
        const bool stamp_ok =
            stamp.find_first_not_of(" 0123456789.") == std::string_view::npos && stamp[4] == '.';
        return stamp_ok && rest.size() == 1 + 3 + 200 && rest.substr(0, 2) == " t" &&
               rest[2] >= '0' && rest[2] <= '7' && rest[3] == ' ' &&
               rest.substr(4).find_first_not_of('x') == std::string_view::npos;
    };
    const auto all_lines_whole = [&](const std::string& output) {
        std::istringstream stream(output);
        int count = 0;
        for (std::string text; std::getline(stream, text);) {
            if (!is_whole(text)) return false;
            ++count;
        }
        return count == 8 * 50;
    };
    EXPECT_EXIT(trace_from_threads(), testing::ExitedWithCode(0), testing::Truly(all_lines_whole));
}

} // namespace
} // namespace qel
