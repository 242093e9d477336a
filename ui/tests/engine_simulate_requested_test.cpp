// QEL_SIMULATE asks for simulated units only when it is exactly "1".
#include "engine/simulate_requested.h"

#include <gtest/gtest.h>

namespace qel::ui {
namespace {

TEST(SimulateRequested, OnlyTheExactValueOneCounts)
{
    EXPECT_TRUE(isSimulateRequest("1"));
    for (const char* value : {"0", "true", " 1", "1 ", "01", "", "yes"})
        EXPECT_FALSE(isSimulateRequest(value)) << '"' << value << '"';
    EXPECT_FALSE(isSimulateRequest(nullptr)) << "unset";
}

TEST(SimulateRequested, IsReadOnceAndKept)
{
    setenv("QEL_SIMULATE", "1", 1);
    const bool first = simulateRequested();
    setenv("QEL_SIMULATE", "0", 1);
    EXPECT_TRUE(first);
    EXPECT_EQ(simulateRequested(), first);
}

} // namespace
} // namespace qel::ui
