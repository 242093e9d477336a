// The UI's one I/O thread, "qel-io": file work that must not freeze the
// window (reading and replacing presets.json, with its fsyncs) runs there,
// one job after the other in the order queued, so overlapping saves never
// interleave. runOnIoThread is called on the main thread; the job runs on
// the I/O thread and must touch nothing of the main thread's; its result
// (or its exception) completes the returned future back on the main thread.
//
// The thread starts with the first job and lives until the process ends,
// sleeping on a condition variable while there is nothing to do. From its
// start on, a write past the process's file-size limit fails with EFBIG
// instead of ending the process (SIGXFSZ is ignored).
#pragma once

#include "runtime/future.h"
#include "runtime/main_loop.h"

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace qel::ui {
namespace detail {

// Queues a job for the I/O thread. Main thread.
void queueIoJob(std::function<void()> job);

} // namespace detail

template <typename T>
Future<T> runOnIoThread(std::function<T()> job)
{
    struct Outcome {
        std::optional<detail::Stored<T>> value;
        std::exception_ptr error;
    };
    Completer<T> completer;
    Future<T> result = completer.future();
    detail::queueIoJob([job = std::move(job), completer = std::move(completer)]() mutable {
        // On the I/O thread.
        auto outcome = std::make_shared<Outcome>();
        try {
            if constexpr (std::is_void_v<T>) {
                job();
                outcome->value.emplace();
            } else {
                outcome->value.emplace(job());
            }
        } catch (...) {
            outcome->error = std::current_exception();
        }
        // Completing a future resumes its awaiter, which is main-thread code.
        // The outcome moves along, so that its last owner (and the failure's
        // exception, whose count the sanitizer cannot follow) is let go there.
        postToMainLoop([completer = std::move(completer), outcome = std::move(outcome)]() mutable {
            if (outcome->error) {
                completer.fail(outcome->error);
            } else {
                completer.complete(std::move(*outcome->value));
            }
        });
    });
    return result;
}

} // namespace qel::ui
