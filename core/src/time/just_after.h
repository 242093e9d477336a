// The one clock step by which a time-out that ends "more than" a span after
// an instant is later than instant + span. Both sides of every such rule, the
// instant a thread sleeps until and the test that acts when it wakes, are
// built on it, so that they cannot drift apart. A constant: any thread.
#pragma once

#include <chrono>

namespace qel {

// The smallest step of the steady clock: a time-out that ends more than
// `span` after `instant` is due at instant + span + kJustAfter.
inline constexpr std::chrono::steady_clock::duration kJustAfter{1};

} // namespace qel
