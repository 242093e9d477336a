// Binding the engine library at start-up, and the calls' state check. Main
// thread only.
#include "engine/engine_bridge.h"

#include "runtime/message_ports.h"
#include "wire/interface_hash.h"

namespace qel::ui {

namespace {

using wire::CallId;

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
    auto api = std::make_unique<EngineApi>(*library);
    setUpBridge(*library);
    m_library = std::move(library);
    m_api = std::move(api);
    co_await m_api->init_app();
}

EngineApi& EngineBridge::api()
{
    if (!isInitialised()) throw EngineError::notInitialised("the engine API");
    return *m_api;
}

EngineApi& EngineBridge::apiFor(CallId call)
{
    if (!isInitialised()) throw EngineError::notInitialised(callName(call));
    return *m_api;
}

wire::BuildFeatures EngineBridge::build_features()
{
    return apiFor(CallId::BuildFeatures).build_features();
}

std::string EngineBridge::core_version()
{
    return apiFor(CallId::CoreVersion).core_version();
}

wire::SettingOptions EngineBridge::setting_options()
{
    return apiFor(CallId::SettingOptions).setting_options();
}

wire::QelSettings EngineBridge::default_settings()
{
    return apiFor(CallId::DefaultSettings).default_settings();
}

Stream<wire::QelEvent> EngineBridge::event_stream()
{
    return apiFor(CallId::EventStream).event_stream();
}

Future<void> EngineBridge::init_app()
{
    return whenBound<void>(CallId::InitApp, [](EngineApi& api) { return api.init_app(); });
}

Future<void> EngineBridge::read_unit(std::string uuid)
{
    return whenBound<void>(CallId::ReadUnit,
                           [&](EngineApi& api) { return api.read_unit(std::move(uuid)); });
}

Future<void> EngineBridge::start(bool simulate)
{
    return whenBound<void>(CallId::Start, [&](EngineApi& api) { return api.start(simulate); });
}

Future<std::vector<wire::UnitInfo>> EngineBridge::list_units()
{
    return whenBound<std::vector<wire::UnitInfo>>(CallId::ListUnits,
                                                  [](EngineApi& api) { return api.list_units(); });
}

Future<std::vector<wire::UnitWriteResult>> EngineBridge::write_all_units(wire::QelSettings settings,
                                                                         bool keepCharge)
{
    return whenBound<std::vector<wire::UnitWriteResult>>(
        CallId::WriteAllUnits,
        [&](EngineApi& api) { return api.write_all_units(std::move(settings), keepCharge); });
}

Future<std::vector<std::string>> EngineBridge::write_unit(std::string uuid,
                                                          wire::QelSettings settings, bool keepName,
                                                          bool keepCharge)
{
    return whenBound<std::vector<std::string>>(CallId::WriteUnit, [&](EngineApi& api) {
        return api.write_unit(std::move(uuid), std::move(settings), keepName, keepCharge);
    });
}

} // namespace qel::ui
