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

// Main thread. Makes the default main context and the source that runs the
// posted work now, if nothing has yet, so that they are made on the thread
// that runs them and before any other thread posts. GTK's start-up makes the
// context; a test without a display may not have.
void prepareMainLoop();

} // namespace qel::ui
