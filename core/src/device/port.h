// The opened port: the byte stream that one device worker owns and alone
// uses. A serial port and a simulated port both implement it. Not shared
// between threads: the worker that owns a port is its only caller.
#pragma once

#include "device/io_error.h"

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>

namespace qel {

enum class ReadStatus {
    Received, // count bytes arrived; a count of 0 means the stream has ended
    TimedOut, // nothing was there to read
    Failed,   // error says why
};

struct ReadResult {
    ReadStatus status = ReadStatus::TimedOut;
    std::size_t count = 0;
    IoError error{};

    static ReadResult received(std::size_t count) { return {ReadStatus::Received, count, {}}; }
    static ReadResult timed_out() { return {ReadStatus::TimedOut, 0, {}}; }
    static ReadResult failed(IoError error) { return {ReadStatus::Failed, 0, std::move(error)}; }
};

// How the owner of a port learns, without reading, that a read would give
// something (bytes, the end of the stream, an error): it sleeps in poll(2) on
// the descriptor, unless the port has something already.
struct ReadReadiness {
    int descriptor = -1;    // readable once a read has something; -1 for none
    bool ready_now = false; // a read would give something without any wait
};

class Port {
public:
    virtual ~Port() = default;

    // Reads at most buffer.size() bytes of what is there now, without
    // waiting: TimedOut when nothing is. The worker waits beforehand, on
    // readiness(), together with its other reasons to wake.
    virtual ReadResult read(std::span<std::uint8_t> buffer) = 0;

    virtual ReadReadiness readiness() const = 0;

    // Writes every byte or fails.
    [[nodiscard]] virtual std::expected<void, IoError>
    write_all(std::span<const std::uint8_t> bytes) = 0;

    [[nodiscard]] virtual std::expected<void, IoError> flush() = 0;

    // Releases the port; later calls fail. Closing twice is harmless.
    virtual void close() = 0;
};

} // namespace qel
