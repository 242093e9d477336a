// Stand-in bodies for the numbered calls whose engine side is not written
// yet. Each fails its call, so the caller gets a panic reply that says so
// instead of a made-up result. Replaced as the real bodies arrive.
#include "qel/calls.h"

#include <stdexcept>
#include <string>

namespace qel::api {

namespace {

[[noreturn]] void not_available(const char* call)
{
    throw std::runtime_error(std::string(call) + " is not available yet in this engine build");
}

} // namespace

std::vector<std::string> check_settings(std::string, wire::QelSettings)
{
    not_available("check_settings");
}

void event_stream(bridge::StreamSink)
{
    not_available("event_stream");
}

void read_unit(std::string)
{
    not_available("read_unit");
}

void add_simulated_unit(std::string, std::int32_t, std::int32_t, std::int32_t, std::int32_t)
{
    not_available("add_simulated_unit");
}

void remove_simulated_unit(std::string)
{
    not_available("remove_simulated_unit");
}

void start(bool)
{
    not_available("start");
}

std::vector<wire::UnitInfo> list_units()
{
    not_available("list_units");
}

std::vector<wire::UnitWriteResult> write_all_units(wire::QelSettings, bool)
{
    not_available("write_all_units");
}

std::vector<std::string> write_unit(std::string, wire::QelSettings, bool, bool)
{
    not_available("write_unit");
}

} // namespace qel::api
