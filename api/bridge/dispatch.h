// The two call dispatchers behind dispatch_async_call and dispatch_sync_call:
// select the call by id, decode its arguments inside the failure guard,
// release the argument buffer, and run the body on the pool (async) or right
// here (sync). Any thread; in practice the UI thread.
#pragma once

#include "qel_bridge.h"

#include <cstdint>

namespace qel::bridge {

// Returns once the job is queued, or once the panic reply of a decoding
// failure has been posted. Stops the process for an id that is not an
// asynchronous call.
void dispatch_async(std::int32_t id, std::int64_t reply_port, std::uint8_t* buf,
                    std::int32_t buf_len, std::int32_t data_len);

// Returns the reply (success or panic). Stops the process for an id that is
// not a synchronous call.
QelBuffer dispatch_sync(std::int32_t id, std::uint8_t* buf, std::int32_t buf_len,
                        std::int32_t data_len);

} // namespace qel::bridge
