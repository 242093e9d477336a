// Byte buffers that cross the bridge in the engine's allocator: argument
// buffers the UI fills, and synchronous replies the UI hands back. Any thread.
#pragma once

#include "qel_bridge.h"

#include <cstdint>
#include <span>

namespace qel::bridge {

// Zero-filled; {nullptr, 0} for a length of 0 or less.
QelBuffer new_buffer(std::int32_t len);
// Keeps the first bytes, zero-fills the rest, releases the old buffer.
QelBuffer resize_buffer(std::uint8_t* ptr, std::int32_t old_len, std::int32_t new_len);
// Releases a buffer made here; nullptr is nothing to release.
void free_buffer(std::uint8_t* ptr);
// An exact-length copy, for returning a synchronous reply.
QelBuffer copy_to_buffer(std::span<const std::uint8_t> bytes);

} // namespace qel::bridge
