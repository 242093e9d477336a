// Bridge buffers: every one is a single new[] allocation, so releasing needs
// only the pointer. Any thread.
#include "bridge/buffers.h"

#include <algorithm>
#include <cstring>

namespace qel::bridge {

QelBuffer new_buffer(std::int32_t len)
{
    if (len <= 0) return QelBuffer{nullptr, 0};
    return QelBuffer{new std::uint8_t[static_cast<std::size_t>(len)](), len};
}

QelBuffer resize_buffer(std::uint8_t* ptr, std::int32_t old_len, std::int32_t new_len)
{
    QelBuffer grown = new_buffer(new_len);
    if (ptr != nullptr && grown.ptr != nullptr && old_len > 0) {
        std::memcpy(grown.ptr, ptr, static_cast<std::size_t>(std::min(old_len, new_len)));
    }
    free_buffer(ptr);
    return grown;
}

void free_buffer(std::uint8_t* ptr)
{
    delete[] ptr;
}

QelBuffer copy_to_buffer(std::span<const std::uint8_t> bytes)
{
    QelBuffer copy = new_buffer(static_cast<std::int32_t>(bytes.size()));
    if (copy.ptr != nullptr) std::memcpy(copy.ptr, bytes.data(), bytes.size());
    return copy;
}

} // namespace qel::bridge
