// The failure guard: runs one call's work and turns an exception into that
// call's panic reply (action 3, the failure's message, and a backtrace when
// the failure hook recorded one), so a failure stops that call and no other.
// Any thread; it runs on the thread that does the work.
#pragma once

#include "wire/reply.h"

#include <string_view>

namespace qel::bridge {

enum class Outcome {
    Success,
    Panic,
    // The failure could not even be described: no memory was left for its
    // reply. The message is empty; the caller posts the out-of-memory reply
    // (posting.h) or refuses the buffer instead.
    OutOfMemory,
};

struct GuardedReply {
    wire::Message message;
    Outcome outcome;
};

namespace detail {
void begin_guarded_work();
// Must be called from inside a catch handler. Reports the failure on
// standard error and builds the panic reply; throws std::bad_alloc when no
// memory is left for it.
wire::Message panic_reply_for_current_exception(std::string_view call_name);
} // namespace detail

// Runs work, which returns the call's success reply.
template <typename Work>
GuardedReply run_guarded(std::string_view call_name, Work&& work)
{
    detail::begin_guarded_work();
    try {
        return GuardedReply{work(), Outcome::Success};
    } catch (...) {
        try {
            return GuardedReply{detail::panic_reply_for_current_exception(call_name),
                                Outcome::Panic};
        } catch (...) {
            return GuardedReply{{}, Outcome::OutOfMemory};
        }
    }
}

} // namespace qel::bridge
