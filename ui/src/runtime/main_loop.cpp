// Any thread posts; GLib runs the queued work on the default main context.
#include "runtime/main_loop.h"

#include <glib.h>
#include <memory>
#include <utility>

namespace qel::ui {
namespace {

gboolean runOnce(gpointer data)
{
    const std::unique_ptr<std::function<void()>> work(static_cast<std::function<void()>*>(data));
    (*work)();
    return G_SOURCE_REMOVE;
}

} // namespace

void postToMainLoop(std::function<void()> work)
{
    // g_idle_add_full attaches to the default context under its lock and
    // wakes it, which is what makes it safe from any thread. The default
    // priority keeps the work in step with input events, not behind drawing.
    auto* queued = new std::function<void()>(std::move(work));
    g_idle_add_full(G_PRIORITY_DEFAULT, runOnce, queued, nullptr);
}

} // namespace qel::ui
