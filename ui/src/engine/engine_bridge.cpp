// Binding the engine library at start-up. Main thread only.
#include "engine/engine_bridge.h"

#include "runtime/message_ports.h"
#include "wire/interface_hash.h"

namespace qel::ui {

namespace {

void checkInterface(EngineLibrary& library)
{
    // The first call into the engine: nothing else may run in an engine
    // built from another interface, since every layout could differ.
    const std::int32_t engine_hash = library.entry<EngineExport::InterfaceHash>()();
    if (engine_hash != wire::kInterfaceHash) {
        throw EngineError::interfaceMismatch(wire::kInterfaceHash, engine_hash,
                                             library.description());
    }
}

// Holds the engine's shutdown hook and runs it when the process's statics
// are destroyed: engine threads may still be running then, and from that
// moment their posts are accepted and dropped by the engine itself.
class ShutdownHookAtExit {
public:
    explicit ShutdownHookAtExit(QelShutdownHook hook) : m_hook(hook) {}
    ShutdownHookAtExit(const ShutdownHookAtExit&) = delete;
    ShutdownHookAtExit& operator=(const ShutdownHookAtExit&) = delete;
    ~ShutdownHookAtExit()
    {
        if (m_hook != nullptr) m_hook();
    }

private:
    QelShutdownHook m_hook;
};

void attachShutdownHook(EngineLibrary& library)
{
    // A static: obtained once per process, even if a later initialisation
    // were to bind the library again.
    static const ShutdownHookAtExit at_exit(library.entry<EngineExport::NewShutdownHook>()());
}

void setUpBridge(EngineLibrary& library)
{
    library.entry<EngineExport::SetPostFunction>()(&MessagePorts::post);
    const std::int32_t status =
        library.entry<EngineExport::SetRuntimeApi>()(&MessagePorts::runtimeApi());
    if (status != 0) throw EngineError::runtimeApiRefused(status, library.description());
    attachShutdownHook(library);
}

} // namespace

EngineBridge& EngineBridge::instance()
{
    // Never destroyed: replies delivered while the process exits may still
    // reach calls made through it.
    static EngineBridge* const bridge = new EngineBridge;
    return *bridge;
}

Future<void> EngineBridge::init()
{
    return instance().initialise();
}

Future<void> EngineBridge::initialise()
{
    if (isInitialised()) throw EngineError::alreadyInitialised();
    std::unique_ptr<EngineLibrary> library = EngineLibrary::open(engineLibraryDirectory());
    checkInterface(*library);
    setUpBridge(*library);
    m_library = std::move(library);
    bind(*m_library);
    co_await init_app();
}

EngineApi& EngineBridge::api()
{
    if (!isInitialised()) throw EngineError::notInitialised("the engine API");
    return *this;
}

} // namespace qel::ui
