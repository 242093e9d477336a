// Counting of the UI's bridge instances; the last hook makes posting inert.
// Any thread; the count is one atomic.
#include "bridge/shutdown_hooks.h"

#include "bridge/posting.h"

#include <atomic>

namespace qel::bridge {

namespace {

std::atomic<int> g_live_instances{0};

void run_shutdown_hook()
{
    int live = g_live_instances.load();
    // A hook run more often than hooks were made must not drive the count
    // below zero, or a later instance would never reach its own last hook.
    while (live > 0 && !g_live_instances.compare_exchange_weak(live, live - 1)) {
    }
    if (live == 1) make_posting_inert();
}

} // namespace

QelShutdownHook new_shutdown_hook()
{
    g_live_instances.fetch_add(1);
    return &run_shutdown_hook;
}

} // namespace qel::bridge
