// Bridge buffers: every one is a single new[] allocation, so releasing needs
// only the pointer (and the length, which says whether there is one). Any
// thread.
#include "bridge/buffers.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

namespace qel::bridge {

QelBuffer new_buffer(std::int32_t len)
{
    if (len <= 0) return QelBuffer{nullptr, 0};
    auto* bytes = new (std::nothrow) std::uint8_t[static_cast<std::size_t>(len)]();
    if (bytes == nullptr) return QelBuffer{nullptr, 0};
    return QelBuffer{bytes, len};
}

QelBuffer resize_buffer(std::uint8_t* ptr, std::int32_t old_len, std::int32_t new_len)
{
    QelBuffer grown = new_buffer(new_len);
    if (ptr != nullptr && grown.ptr != nullptr && old_len > 0) {
        std::memcpy(grown.ptr, ptr, static_cast<std::size_t>(std::min(old_len, new_len)));
    }
    free_buffer(ptr, old_len);
    return grown;
}

void free_buffer(std::uint8_t* ptr, std::int32_t len)
{
    if (len <= 0) return;
    delete[] ptr;
}

QelBuffer copy_to_buffer(std::span<const std::uint8_t> bytes)
{
    if (bytes.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
        return QelBuffer{nullptr, 0};
    }
    QelBuffer copy = new_buffer(static_cast<std::int32_t>(bytes.size()));
    if (copy.ptr != nullptr) std::memcpy(copy.ptr, bytes.data(), bytes.size());
    return copy;
}

} // namespace qel::bridge
