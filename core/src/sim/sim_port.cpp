// The simulated unit's side of the serial line: noise at start, a report and
// a banner line per request, written records taken in. Runs on the device
// worker's thread that owns the port; shares nothing but the unplugged flag.
#include "sim/sim_port.h"

#include <algorithm>
#include <array>

namespace qel {

namespace {

// What a real unit prints when its port opens: the escape sequence "[0m"
// and two carriage returns, ahead of any frame.
constexpr std::array<std::uint8_t, 6> kStartNoise{0x1B, 0x5B, 0x30, 0x6D, 0x0D, 0x0D};

// A unit hands out at most this much per read, like a USB packet.
constexpr std::size_t kMaxReadChunk = 64;

// The report is followed by two carriage returns, as a real unit sends it.
constexpr std::array<std::uint8_t, 2> kReportTrailer{0x0D, 0x0D};

constexpr std::uint8_t kReportDestination = 0xFF;

constexpr std::size_t kChannelNumberOffset = 4;
constexpr std::size_t kChecksumOffset = 4;

// The header words a unit adds up for its checksum word: all but the serial
// number and the frequency range (offsets 24, 52 and 56) and the checksum
// itself.
constexpr std::array<std::size_t, 12> kChecksummedWords{0,  8,  12, 16, 20, 28,
                                                        32, 36, 40, 44, 48, 60};

std::uint32_t load_le32(std::span<const std::uint8_t> bytes, std::size_t offset)
{
    const auto word = bytes.subspan(offset, 4);
    return static_cast<std::uint32_t>(word[0]) | static_cast<std::uint32_t>(word[1]) << 8 |
           static_cast<std::uint32_t>(word[2]) << 16 | static_cast<std::uint32_t>(word[3]) << 24;
}

void store_le32(std::span<std::uint8_t> bytes, std::size_t offset, std::uint32_t value)
{
    const auto word = bytes.subspan(offset, 4);
    for (std::size_t i = 0; i < 4; ++i)
        word[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

bool has_marker(const Frame& frame)
{
    return frame.cmd == kCommandSettings && struct_type_of(frame.payload) == kStructTypeMarker;
}

} // namespace

SimPort::SimPort(std::uint32_t serial, Settings settings, std::shared_ptr<UnplugFlag> unplugged)
    : m_output(kStartNoise.begin(), kStartNoise.end()),
      m_banner("QEL 9.99 sn" + std::to_string(serial)), m_settings(std::move(settings)),
      m_unplugged(std::move(unplugged))
{
}

ReadResult SimPort::read(std::span<std::uint8_t> buffer)
{
    if (m_unplugged->unplugged()) {
        return ReadResult::failed({IoErrorKind::BrokenPipe, "broken pipe"});
    }
    if (!m_output.empty()) {
        const std::size_t count = std::min({m_output.size(), buffer.size(), kMaxReadChunk});
        std::copy_n(m_output.begin(), count, buffer.begin());
        m_output.erase(m_output.begin(), m_output.begin() + static_cast<std::ptrdiff_t>(count));
        return ReadResult::received(count);
    }
    return ReadResult::timed_out();
}

std::expected<void, IoError> SimPort::write_all(std::span<const std::uint8_t> bytes)
{
    for (const Frame& frame : m_decoder.decode(bytes)) {
        if (!has_marker(frame)) continue;
        if (frame.payload.size() == kSettingsRequestPayload.size()) {
            queue_report();
        } else {
            take_written(frame.payload);
        }
    }
    return {};
}

Settings SimPort::settings() const
{
    return m_settings.with_locked([](const Settings& settings) { return settings; });
}

void SimPort::queue_report()
{
    std::vector<std::uint8_t> record =
        m_settings.with_locked([](const Settings& settings) { return settings.encode(); });

    // A real unit leaves the channel numbers of its report at 0; the engine
    // numbers channels by position.
    for (std::size_t entry = kHeaderSize; entry + kChannelEntrySize <= record.size();
         entry += kChannelEntrySize) {
        record[entry + kChannelNumberOffset] = 0;
    }
    std::uint32_t sum = 0;
    for (const std::size_t offset : kChecksummedWords)
        sum += load_le32(record, offset);
    store_le32(record, kChecksumOffset, 0u - sum);

    const auto report = Frame::encode(kCommandSettings, 0, kReportDestination, record);
    m_output.insert(m_output.end(), report.begin(), report.end());
    m_output.insert(m_output.end(), kReportTrailer.begin(), kReportTrailer.end());

    std::vector<std::uint8_t> text(m_banner.begin(), m_banner.end());
    text.push_back(0);
    const auto line = Frame::encode(kCommandText, 0, 0, text);
    m_output.insert(m_output.end(), line.begin(), line.end());
}

void SimPort::take_written(std::span<const std::uint8_t> record)
{
    auto written = Settings::decode(record);
    if (!written) return;
    m_settings.with_locked([&](Settings& settings) {
        // The serial number and the frequency range are the unit's own; a
        // write cannot change them.
        written->unitSerialNum = settings.unitSerialNum;
        written->minFreq = settings.minFreq;
        written->maxFreq = settings.maxFreq;
        settings = std::move(*written);
    });
}

} // namespace qel
