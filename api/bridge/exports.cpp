// The exports of libqel_engine.so, declared in qel_bridge.h: thin C wrappers
// over the bridge run time. Threads: see qel_bridge.h. Nothing else of the
// library is visible outside it (see exports.map).
#include "bridge/buffers.h"
#include "bridge/dispatch.h"
#include "bridge/posting.h"
#include "bridge/runtime_api.h"
#include "bridge/shutdown_hooks.h"
#include "qel_bridge.h"
#include "wire/interface_hash.h"

extern "C" {

int32_t interface_hash(void)
{
    return qel::wire::kInterfaceHash;
}

void dispatch_async_call(int32_t id, int64_t reply_port, uint8_t* buf, int32_t buf_len,
                         int32_t data_len)
{
    qel::bridge::dispatch_async(id, reply_port, buf, buf_len, data_len);
}

QelBuffer dispatch_sync_call(int32_t id, uint8_t* buf, int32_t buf_len, int32_t data_len)
{
    return qel::bridge::dispatch_sync(id, buf, buf_len, data_len);
}

void qel_bridge_set_post_function(QelPostFn post)
{
    qel::bridge::set_post_function(post);
}

int32_t qel_bridge_set_runtime_api(const QelRuntimeApi* api)
{
    return static_cast<int32_t>(qel::bridge::set_runtime_api(api));
}

QelShutdownHook qel_bridge_new_shutdown_hook(void)
{
    return qel::bridge::new_shutdown_hook();
}

QelBuffer qel_bridge_vec_new(int32_t len)
{
    return qel::bridge::new_buffer(len);
}

QelBuffer qel_bridge_vec_resize(uint8_t* ptr, int32_t old_len, int32_t new_len)
{
    return qel::bridge::resize_buffer(ptr, old_len, new_len);
}

void qel_bridge_free_sync_result(uint8_t* ptr, int32_t len)
{
    qel::bridge::free_buffer(ptr, len);
}

} // extern "C"
