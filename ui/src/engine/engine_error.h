// EngineError: every failure of the UI's binding to the engine, from opening
// the library to decoding a reply. Thrown on the main thread (a sync call,
// start-up) or carried by a call's failed future or the event stream. Its
// text says what happened and, unless it is the engine's own text, what to
// check; kind() says who has to act.
#pragma once

#include "wire/call_table.h"

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace qel::ui {

enum class EngineErrorKind {
    // The installation: the engine library cannot be used with this UI.
    LibraryNotLoaded,  // the dynamic loader's error
    MissingEntryPoint, // an export is not in the library
    InterfaceMismatch, // the two sides were built from different interfaces
    RuntimeApiRefused, // the engine refused the run time's table
    // The engine: a call failed inside it.
    CallPanicked, // a panic reply, with the engine's text
    StreamFailed, // an error result on the event stream, with its text
    // A reply that the UI cannot read (mixed builds, or a bug on either side).
    ErrorWithoutDecoder,
    UnknownAction,
    MalformedReply,
    // The UI's own use of the bridge (a bug in the UI).
    NotInitialised,
    AlreadyInitialised,
    ArgumentsTooLarge,
};

class EngineError : public std::runtime_error {
public:
    EngineErrorKind kind() const { return m_kind; }

    // Whether the text itself tells the user what to check: false for the
    // engine's own texts (a panic, a stream's error), which only say what
    // failed, so that whoever shows them adds general advice.
    bool saysWhatToCheck() const { return m_saysWhatToCheck; }

    static EngineError libraryNotLoaded(std::string_view how, std::string_view loader_error);
    static EngineError missingEntryPoint(std::string_view symbol, std::string_view how);
    static EngineError interfaceMismatch(std::int32_t ui_hash, std::int32_t engine_hash,
                                         std::string_view how);
    static EngineError runtimeApiRefused(std::int32_t status, std::string_view how);
    static EngineError callPanicked(wire::CallId call, std::string_view engine_text);
    static EngineError streamFailed(std::string_view engine_text);
    static EngineError errorWithoutDecoder(wire::CallId call);
    static EngineError unknownAction(wire::CallId call, std::uint8_t action);
    static EngineError malformedReply(wire::CallId call, std::string_view problem);
    // `what`: the call's name, or whatever else needed the engine.
    static EngineError notInitialised(std::string_view what);
    static EngineError alreadyInitialised();
    static EngineError argumentsTooLarge(wire::CallId call, std::size_t bytes);

private:
    EngineError(EngineErrorKind kind, const std::string& text, bool saysWhatToCheck)
        : std::runtime_error(text), m_kind(kind), m_saysWhatToCheck(saysWhatToCheck)
    {
    }

    EngineErrorKind m_kind;
    bool m_saysWhatToCheck;
};

// The call's name as the bridge's call table has it ("list_units").
std::string_view callName(wire::CallId call);

} // namespace qel::ui
