// A unit's serial port: opened with the units' fixed line settings and
// exclusive access, then read without waiting (its owner waits on the
// descriptor) and written with bounded waits. Opened on the scan thread, then
// owned and used by one device worker only. It does not find ports
// (port_listing.h) and knows nothing of frames.
#pragma once

#include "device/port.h"

#include <chrono>
#include <expected>
#include <memory>
#include <string>

namespace qel {

// Why an open failed. The user sees the text, after the port path, in the
// open-problems lines.
enum class OpenFailure {
    System,             // a system call failed; error_number says which error
    LockHeld,           // another holder has the advisory lock on the device
    SettingsNotApplied, // the raw line settings did not read back as written
};

struct OpenError {
    OpenFailure failure = OpenFailure::System;
    int error_number = 0; // meaningful for System only

    // One line: "Permission denied", "Unable to acquire exclusive lock on
    // serial port", ...
    [[nodiscard]] std::string text() const;

    bool operator==(const OpenError&) const = default;
};

// A write waits at most this long for room in the output buffer.
inline constexpr std::chrono::milliseconds kSerialTimeout{20};

// A flush gives up when the output queue has not shrunk for this long: the
// device is attached but no longer takes data, and waiting for it without a
// limit would hold the worker (and the unit's uuid) for good.
inline constexpr std::chrono::milliseconds kDrainStallLimit{200};

// Thread safety: open() may be called from any thread; an opened port has one
// user at a time (the device worker that owns it).
class SerialPort final : public Port {
public:
    // Opens the device at path with 115200 baud, 8 data bits, no parity, one
    // stop bit, no flow control, DTR raised, and exclusive access.
    [[nodiscard]] static std::expected<std::unique_ptr<SerialPort>, OpenError>
    open(const std::string& path);

    // Whether the device can be opened right now: opens it the same way at
    // 9600 baud and closes it again.
    [[nodiscard]] static bool can_open(const std::string& path);

    ~SerialPort() override;
    SerialPort(const SerialPort&) = delete;
    SerialPort& operator=(const SerialPort&) = delete;

    ReadResult read(std::span<std::uint8_t> buffer) override;
    ReadReadiness readiness() const override { return ReadReadiness{m_fd, false}; }
    [[nodiscard]] std::expected<void, IoError>
    write_all(std::span<const std::uint8_t> bytes) override;
    // Waits until the output queue is empty; fails with TimedOut when it
    // stops shrinking for kDrainStallLimit.
    [[nodiscard]] std::expected<void, IoError> flush() override;
    void close() override;

private:
    explicit SerialPort(int fd) : m_fd(fd) {}

    int m_fd = -1;
};

} // namespace qel
