// The fixture of the AppState tests: a scripted engine, a clock the test
// moves, one AppState, a count of its notifications and the write reports
// it published. Main thread only. At the end every reply still open is
// answered, so that no handler stays suspended.
#pragma once

#include "model/app_state.h"
#include "runtime/uncaught_errors.h"
#include "support/sample_settings.h"
#include "support/scripted_engine.h"

#include <gtest/gtest.h>
#include <memory>
#include <ostream>

namespace qel::ui {

// Reports show their lines when an expectation on them fails.
inline void PrintTo(const WriteReport& report, std::ostream* out)
{
    *out << (report.ok ? "ok" : "not ok") << " {";
    for (const std::string& line : report.lines)
        *out << " \"" << line << "\"";
    *out << " }";
}

} // namespace qel::ui

namespace qel::ui::testing {

// Factory defaults that differ from every sample unit where it matters.
inline wire::QelSettings factoryDefaults()
{
    wire::QelSettings defaults = sampleSettings("", 10);
    defaults.unitSerialNum = 0;
    defaults.delayMs = 0;
    defaults.charge = "DISABLED";
    defaults.rfMode = "FM_ANALOG";
    defaults.minFreq = 170000;
    defaults.maxFreq = 250000;
    return defaults;
}

// Its members are public so that the lambdas of case tables can use them.
class AppStateFixture : public ::testing::Test {
public:
    void SetUp() override
    {
        setUncaughtErrorPresenter(
            [this](const std::string& message) { uncaught.push_back(message); });
        engine.defaults = factoryDefaults();
    }

    void TearDown() override
    {
        for (WriteUnitCall& call : engine.unitWrites) {
            if (!call.reply.isCompleted()) call.reply.complete({});
        }
        for (WriteAllCall& call : engine.allWrites) {
            if (!call.reply.isCompleted()) call.reply.complete({});
        }
        engine.answerAllLists({});
        setUncaughtErrorPresenter({});
    }

    AppState& makeState()
    {
        state = std::make_unique<AppState>(engine, [this] { return now; });
        notifying = state->addListener([this] { ++notifications; });
        reporting = state->writeReports().listen(
            [this](const WriteReport& report) { reports.push_back(report); });
        return *state;
    }

    // A started state that lists these units (at the current time).
    AppState& startedWith(std::vector<wire::UnitInfo> units)
    {
        makeState();
        detach(state->start(false));
        engine.answerList(std::move(units));
        notifications = 0;
        return *state;
    }

    // An event and the answers to the list requests it causes, if any.
    void deliver(const wire::QelEvent& event, const std::vector<wire::UnitInfo>& listed)
    {
        engine.emit(event);
        engine.answerAllLists(listed);
    }

    void advance(std::chrono::microseconds elapsed) { now += elapsed; }

    std::chrono::steady_clock::time_point now{};
    ScriptedEngine engine;
    std::unique_ptr<AppState> state;
    int notifications = 0;
    std::vector<WriteReport> reports;
    std::vector<std::string> uncaught;
    Subscription notifying;
    Subscription reporting;
};

} // namespace qel::ui::testing
