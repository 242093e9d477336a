// Paced sending of one frame: 5-byte chunks, each written, flushed and
// followed by 5 ms of sleep. Device worker thread; no state between calls.
#include "device/paced_write.h"

#include "trace/trace.h"

#include <algorithm>
#include <string>

namespace qel {

std::expected<void, IoError> paced_write(std::string_view uuid, Port& port,
                                         std::span<const std::uint8_t> bytes, Clock& clock)
{
    const std::string unit(uuid);
    if (trace_enabled()) trace_line(unit + " tx " + hex_dump(bytes));
    const auto started = clock.now();

    while (!bytes.empty()) {
        const auto chunk = bytes.first(std::min(kChunkSize, bytes.size()));
        bytes = bytes.subspan(chunk.size());
        if (auto written = port.write_all(chunk); !written) {
            if (trace_enabled()) trace_line(unit + " write failed: " + written.error().text);
            return written;
        }
        if (auto flushed = port.flush(); !flushed) {
            if (trace_enabled()) trace_line(unit + " flush failed: " + flushed.error().text);
            return flushed;
        }
        clock.sleep_for(kChunkPause);
    }

    if (trace_enabled()) {
        const auto took =
            std::chrono::duration_cast<std::chrono::milliseconds>(clock.now() - started);
        trace_line(unit + " tx done in " + std::to_string(took.count()) + " ms");
    }
    return {};
}

} // namespace qel
