// Byte buffers that cross the bridge in the engine's allocator: argument
// buffers the UI fills, and synchronous replies the UI hands back. Any thread.
#pragma once

#include "qel_bridge.h"

#include <cstdint>
#include <span>

namespace qel::bridge {

// A buffer of length 0 is never released: there is nothing to release, and
// its pointer need not come from this allocator at all (an empty buffer of the
// UI's own may carry any non-null pointer). A buffer that cannot be allocated
// is refused as {nullptr, 0}; nothing here throws.

// Zero-filled; {nullptr, 0} for a length of 0 or less.
QelBuffer new_buffer(std::int32_t len);
// Keeps the first bytes, zero-fills the rest; the old buffer is released in
// every case, also when the new one is refused.
QelBuffer resize_buffer(std::uint8_t* ptr, std::int32_t old_len, std::int32_t new_len);
// Releases a buffer made here.
void free_buffer(std::uint8_t* ptr, std::int32_t len);
// An exact-length copy, for returning a synchronous reply.
QelBuffer copy_to_buffer(std::span<const std::uint8_t> bytes);

} // namespace qel::bridge
