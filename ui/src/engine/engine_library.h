// EngineLibrary: the opened engine library and its entry points, bound by
// name on first use and kept for the life of the process. Main thread only.
//
// Where the library is found: in the folder named by QEL_ENGINE_DIR when that
// is set, else in lib/ beside the running program (where a build or an
// installation puts it, next to libqel_ui.so); a file there is opened by its
// path. When no file is there, the bare file name goes to the dynamic loader,
// which finds the copy that the launcher links. The current directory plays
// no part: a program started from a folder someone else filled must not run
// the code it holds. A file that exists but does not load is an error, not a
// reason to try the bare name. The library is never unloaded: engine threads
// run until the process ends.
#pragma once

#include "qel_bridge.h"

#include <array>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace qel::ui {

inline constexpr std::string_view kEngineLibraryFile = "libqel_engine.so";
inline constexpr const char* kEngineDirVariable = "QEL_ENGINE_DIR";
// Beside the running program.
inline constexpr std::string_view kEngineFolderBesideProgram = "lib/";

// The folder in which to look for the engine library, always ending in "/":
// `variable` (the value of QEL_ENGINE_DIR, null when unset) when it is set
// and not empty, else lib/ in `programFolder`, the folder of the running
// program. Nothing when neither is known: the loader alone then finds it.
std::optional<std::string> engineLibraryDirectory(const char* variable,
                                                  std::string_view programFolder);

// The same for this process: its environment and its executable.
std::optional<std::string> engineLibraryDirectory();

// The engine's exports that the UI binds, in the order of qel_bridge.h.
enum class EngineExport : std::size_t {
    InterfaceHash,
    DispatchAsyncCall,
    DispatchSyncCall,
    SetPostFunction,
    SetRuntimeApi,
    NewShutdownHook,
    VecNew,
    VecResize,
    FreeSyncResult,
};
inline constexpr std::size_t kEngineExportCount = 9;

// The C type and the symbol name of each export.
template <EngineExport E>
struct ExportInfo;

#define QEL_ENGINE_EXPORT(enumerator, symbol)                                                      \
    template <>                                                                                    \
    struct ExportInfo<EngineExport::enumerator> {                                                  \
        using Function = decltype(&::symbol);                                                      \
        static constexpr const char* kName = #symbol;                                              \
    }
QEL_ENGINE_EXPORT(InterfaceHash, interface_hash);
QEL_ENGINE_EXPORT(DispatchAsyncCall, dispatch_async_call);
QEL_ENGINE_EXPORT(DispatchSyncCall, dispatch_sync_call);
QEL_ENGINE_EXPORT(SetPostFunction, qel_bridge_set_post_function);
QEL_ENGINE_EXPORT(SetRuntimeApi, qel_bridge_set_runtime_api);
QEL_ENGINE_EXPORT(NewShutdownHook, qel_bridge_new_shutdown_hook);
QEL_ENGINE_EXPORT(VecNew, qel_bridge_vec_new);
QEL_ENGINE_EXPORT(VecResize, qel_bridge_vec_resize);
QEL_ENGINE_EXPORT(FreeSyncResult, qel_bridge_free_sync_result);
#undef QEL_ENGINE_EXPORT

class EngineLibrary {
public:
    // Opens libqel_engine.so from `directory` (ending in "/") or, when no
    // file is there or there is no directory, by its bare name. Throws
    // EngineError (LibraryNotLoaded) with the loader's error. No entry point
    // is looked up yet.
    static std::unique_ptr<EngineLibrary> open(const std::optional<std::string>& directory);

    EngineLibrary(const EngineLibrary&) = delete;
    EngineLibrary& operator=(const EngineLibrary&) = delete;

    // How the library was opened, for error texts: its path, or its bare
    // name after the path that was tried first.
    const std::string& description() const { return m_description; }

    // The entry point, looked up on its first use and kept. Throws EngineError
    // (MissingEntryPoint) naming the symbol when the library lacks it.
    template <EngineExport E>
    typename ExportInfo<E>::Function entry()
    {
        void*& slot = m_slots[static_cast<std::size_t>(E)];
        if (slot == nullptr) slot = lookUp(ExportInfo<E>::kName);
        return reinterpret_cast<typename ExportInfo<E>::Function>(slot);
    }

private:
    EngineLibrary(void* handle, std::string description)
        : m_handle(handle), m_description(std::move(description))
    {
    }

    void* lookUp(const char* symbol) const;

    void* m_handle;
    std::string m_description;
    std::array<void*, kEngineExportCount> m_slots{};
};

} // namespace qel::ui
