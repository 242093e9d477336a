/*
 * The one C interface between the engine library and the UI program: the
 * exports of libqel_engine.so. The UI binds them by name at start-up; nothing
 * else of the engine is visible to it.
 *
 * Threads: interface_hash, the dispatchers and the buffer functions may be
 * called from any thread (in practice the UI thread). The post function is
 * registered at bridge set-up and read before every post, from any engine
 * thread; the shutdown hook runs once per bridge instance when the UI run time
 * shuts down.
 *
 * Buffers: argument buffers come from qel_bridge_vec_new and
 * qel_bridge_vec_resize and belong to the engine once handed to a dispatcher.
 * A synchronous reply belongs to the caller until it hands it back through
 * qel_bridge_free_sync_result. A posted message belongs to the UI run time,
 * which calls the release function it came with when done (for the engine's
 * few static messages that function does nothing); a refused post leaves it
 * with the engine. The event stream has at most QEL_EVENTS_IN_FLIGHT of its
 * messages with the UI run time at once: its next event is posted only once
 * one of them has been released, so the UI run time releases each event
 * message when it has handled it (meanwhile the engine merges what waits: a
 * unit's newer settings replace its older ones, surplus text lines are
 * dropped and counted). A buffer of length 0 is never released. When memory
 * runs out, dispatch_sync_call, qel_bridge_vec_new and qel_bridge_vec_resize
 * give {NULL, 0} instead of failing through this interface.
 *
 * Shutdown: the last shutdown hook returns only once no post is under way, so
 * the post function must never wait for the thread that runs that hook.
 */
#ifndef QEL_BRIDGE_H
#define QEL_BRIDGE_H

#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define QEL_EXPORT __attribute__((visibility("default")))

/* The version of QelRuntimeApi this engine understands. A table with another
 * major version is refused; a higher minor version may only append members. */
#define QEL_RUNTIME_API_MAJOR 1
#define QEL_RUNTIME_API_MINOR 0

/* Event stream messages that may be posted and not yet released at once. */
#define QEL_EVENTS_IN_FLIGHT 256

typedef struct {
    uint8_t* ptr;
    int32_t len;
} QelBuffer;

/* Releases a posted message; called by the UI run time when it is done. */
typedef void (*QelReleaseFn)(uint8_t* ptr, int32_t len);

/* Posts a message to a UI port. Returns false when the port is unknown or
 * closed; the message then stays the caller's to release. Must be callable
 * from any thread. */
typedef bool (*QelPostFn)(int64_t port, uint8_t* msg, int32_t len, QelReleaseFn release);

typedef void (*QelShutdownHook)(void);

/* The UI run time's table of native functions, handed over at bridge set-up. */
typedef struct {
    int32_t major;
    int32_t minor;
    QelPostFn post;
} QelRuntimeApi;

/* A constant of the build; the UI compares it with its own before anything
 * else and refuses an engine built from another interface definition. */
QEL_EXPORT int32_t interface_hash(void);

/* Decodes the arguments of an asynchronous call on the calling thread, then
 * runs the call on the bridge worker pool; the reply goes to reply_port. The
 * argument buffer is released by the engine in every case. An id that is not
 * an asynchronous call stops the process. */
QEL_EXPORT void dispatch_async_call(int32_t id, int64_t reply_port, uint8_t* buf, int32_t buf_len,
                                    int32_t data_len);

/* Runs a synchronous call on the calling thread and returns its reply, to be
 * released with qel_bridge_free_sync_result. The argument buffer is released
 * by the engine. An id that is not a synchronous call stops the process. */
QEL_EXPORT QelBuffer dispatch_sync_call(int32_t id, uint8_t* buf, int32_t buf_len,
                                        int32_t data_len);

/* Stores the function through which the engine posts every message. */
QEL_EXPORT void qel_bridge_set_post_function(QelPostFn post);

/* Stores the UI run time's table. Returns 0 when accepted, non-zero for a null
 * table or a table of another major version. */
QEL_EXPORT int32_t qel_bridge_set_runtime_api(const QelRuntimeApi* api);

/* Counts one more bridge instance and returns its shutdown hook. When as many
 * hooks have run as were handed out, posting becomes inert: messages are
 * accepted and dropped, so engine threads still running post without effect. */
QEL_EXPORT QelShutdownHook qel_bridge_new_shutdown_hook(void);

/* A zero-filled argument buffer of len bytes in the engine's allocator
 * ({NULL, 0} for a length of 0 or less). */
QEL_EXPORT QelBuffer qel_bridge_vec_new(int32_t len);

/* Grows or shrinks an argument buffer: the first bytes are kept, new bytes are
 * zero, the old buffer is released (also when the new one cannot be had). */
QEL_EXPORT QelBuffer qel_bridge_vec_resize(uint8_t* ptr, int32_t old_len, int32_t new_len);

/* Releases a reply returned by dispatch_sync_call. */
QEL_EXPORT void qel_bridge_free_sync_result(uint8_t* ptr, int32_t len);

#ifdef __cplusplus
}
#endif

#endif /* QEL_BRIDGE_H */
