// SimPort: a simulated unit standing in for a unit's serial port. It answers
// every settings request with a report and its banner line and takes the
// settings written to it. Owned and used by one device worker; only its
// unplugged flag is shared. It does not start workers (sim_units.h does).
#pragma once

#include "device/port.h"
#include "frame/frame.h"
#include "manager/locked.h"
#include "messages/wake_signal.h"
#include "settings/settings.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>

namespace qel {

// Set once to unplug a simulated unit: from then on every read of its port
// fails, and the worker sleeping on the port wakes at once to find out.
// Shared by the port and its registry entry; any thread.
class UnplugFlag {
public:
    // Throws std::system_error when its wake descriptor cannot be made.
    UnplugFlag() = default;

    void unplug()
    {
        m_unplugged.store(true);
        m_wake.raise();
    }
    bool unplugged() const { return m_unplugged.load(); }
    // Readable once unplugged.
    int descriptor() const { return m_wake.descriptor(); }

private:
    std::atomic<bool> m_unplugged{false};
    WakeSignal m_wake;
};

class SimPort final : public Port {
public:
    // A port whose unit has the serial number `serial` and these settings.
    // Its first read gives the noise bytes that a real unit prints at start.
    SimPort(std::uint32_t serial, Settings settings, std::shared_ptr<UnplugFlag> unplugged);

    // "broken pipe" once unplugged, even with bytes queued; else up to 64
    // queued bytes; else a time-out at once.
    ReadResult read(std::span<std::uint8_t> buffer) override;

    // Ready now while output is queued; the unplug flag wakes a waiting
    // worker. The unit answers only what is written to it, on the worker's
    // own thread, so nothing else can make it readable.
    ReadReadiness readiness() const override
    {
        return ReadReadiness{m_unplugged->descriptor(), !m_output.empty()};
    }

    // Takes every byte: requests queue a reply, settings records replace the
    // unit's settings but for its serial number and frequency range. Frames
    // of any other kind, and records that do not decode, are ignored.
    [[nodiscard]] std::expected<void, IoError>
    write_all(std::span<const std::uint8_t> bytes) override;

    [[nodiscard]] std::expected<void, IoError> flush() override { return {}; }

    // Nothing to release: the unit lives as long as the port object.
    void close() override {}

    // The unit's current settings, a copy.
    Settings settings() const;

private:
    void queue_report();
    void take_written(std::span<const std::uint8_t> record);

    FrameDecoder m_decoder;
    std::deque<std::uint8_t> m_output;
    std::string m_banner;
    Locked<Settings> m_settings;
    std::shared_ptr<UnplugFlag> m_unplugged;
};

} // namespace qel
