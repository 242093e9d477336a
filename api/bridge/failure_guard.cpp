// Building panic replies from caught exceptions. Runs on the thread of the
// failed call, right after the failure; shares nothing between threads.
#include "bridge/failure_guard.h"

#include "bridge/failure_hook.h"
#include "wire/byte_reader.h"

#include <cstdio>
#include <cxxabi.h>
#include <exception>
#include <span>
#include <string>

namespace qel::bridge::detail {

namespace {

// For a failure that carries no text of its own (a thrown int, say).
constexpr std::string_view kNoMessage = "the engine failed without a description";

} // namespace

void begin_guarded_work()
{
    clear_recorded_backtrace();
}

wire::Message panic_reply_for_current_exception(std::string_view call_name)
{
    std::string message(kNoMessage);
    try {
        throw;
    } catch (const std::exception& failure) {
        message = failure.what();
    } catch (...) {
    }
    // The report on standard error, for whoever runs the program from a
    // terminal; the UI gets the same text in the panic reply.
    const std::string report = "qel: call " + std::string(call_name) + " failed: " + message + "\n";
    std::fputs(report.c_str(), stderr);

    std::string description = message;
    if (auto backtrace = take_recorded_backtrace(abi::__cxa_current_exception_type())) {
        description += "\n\nbacktrace:\n" + *backtrace;
    }
    // The reply's text must be UTF-8 for the UI to decode it at all; a
    // message carrying raw bytes from elsewhere keeps its ASCII part.
    if (!wire::is_valid_utf8(std::span(reinterpret_cast<const std::uint8_t*>(description.data()),
                                       description.size()))) {
        for (char& c : description) {
            if (static_cast<unsigned char>(c) >= 0x80) c = '?';
        }
    }
    return wire::panic_reply(description);
}

} // namespace qel::bridge::detail
