// The one way work reaches the GTK main thread from another thread: queue a
// function on the default GLib main context. Any thread may post; the work
// runs on the thread that runs the default main context (the GTK main
// thread), in the order posted. Each use says why it must hop.
#pragma once

#include <functional>

namespace qel::ui {

// Queues `work` to run once on the main thread and wakes its main loop. Never
// blocks and never runs the work inline, even when called on the main thread.
void postToMainLoop(std::function<void()> work);

} // namespace qel::ui
