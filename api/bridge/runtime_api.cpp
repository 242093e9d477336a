// Acceptance and storage of the UI run time's table of native functions.
// Any thread; the copy sits behind a mutex.
#include "bridge/runtime_api.h"

#include <mutex>
#include <optional>

namespace qel::bridge {

namespace {

std::mutex g_mutex;
std::optional<QelRuntimeApi> g_runtime_api;

} // namespace

RuntimeApiResult set_runtime_api(const QelRuntimeApi* api)
{
    if (api == nullptr) return RuntimeApiResult::Missing;
    // Members are laid out for one major version; a newer minor version only
    // appends members, which this copy does not reach.
    if (api->major != QEL_RUNTIME_API_MAJOR) return RuntimeApiResult::WrongMajorVersion;
    const std::lock_guard lock(g_mutex);
    g_runtime_api = QelRuntimeApi{.major = api->major, .minor = api->minor, .post = api->post};
    return RuntimeApiResult::Accepted;
}

} // namespace qel::bridge
