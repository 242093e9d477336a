// postToMainLoop on a real GLib main loop: work posted from other threads runs
// on the main thread, in the order posted, never inline.
#include "runtime/main_loop.h"
#include "support/main_loop_wait.h"

#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace qel::ui {
namespace {

TEST(PostToMainLoop, RunsWorkFromOtherThreadsOnTheMainThreadInOrder)
{
    const std::thread::id main_thread = std::this_thread::get_id();
    std::vector<int> ran;
    bool on_main_thread = true;
    postToMainLoop([&] { ran.push_back(0); });
    EXPECT_TRUE(ran.empty()) << "never inline, even on the main thread";

    std::thread other([&] {
        for (int i = 1; i <= 100; ++i) {
            postToMainLoop([&, i] {
                ran.push_back(i);
                on_main_thread = on_main_thread && std::this_thread::get_id() == main_thread;
            });
        }
    });
    other.join();
    ASSERT_TRUE(test::runUntil([&] { return ran.size() == 101; }));
    for (int i = 0; i <= 100; ++i)
        EXPECT_EQ(ran[static_cast<std::size_t>(i)], i);
    EXPECT_TRUE(on_main_thread);
}

} // namespace
} // namespace qel::ui
