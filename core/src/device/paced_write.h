// Sends one whole frame to a unit in small paced chunks, so that a unit with a
// small receive buffer keeps up. Called on the device worker's thread that
// owns the port; it does not build frames or retry.
#pragma once

#include "device/clock.h"
#include "device/port.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string_view>

namespace qel {

// At most this many bytes go out at a time, each chunk written, flushed and
// followed by the pause; this bounds what a unit is fed to 1000 bytes a second.
inline constexpr std::size_t kChunkSize = 5;
inline constexpr std::chrono::milliseconds kChunkPause{5};

// Writes every byte, chunk by chunk, pausing after each chunk (the last one
// too). The first error ends it and is given back. Traces the frame, any
// failure and the time it took, naming the unit by `uuid`.
[[nodiscard]] std::expected<void, IoError>
paced_write(std::string_view uuid, Port& port, std::span<const std::uint8_t> bytes, Clock& clock);

} // namespace qel
