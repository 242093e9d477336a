// The texts of EngineError, all in one place. Any thread (pure functions).
#include "engine/engine_error.h"

#include "qel_bridge.h"

namespace qel::ui {

namespace {

// Copies a view into an owned std::string so that it can be joined with operator+, which the
// standard library does not define between a string literal and a std::string_view.
std::string text(std::string_view part)
{
    return std::string(part);
}

// The closing sentence of every text whose likely cause is a UI and an engine library that do not
// match; it is appended after a space, so each text before it ends with its own full stop.
const std::string kSameBuild =
    "Check that the UI and the engine library come from the same build (QEL_ENGINE_DIR names "
    "the engine's folder).";

// Whether a text ends by saying what to check (EngineError::saysWhatToCheck).
constexpr bool kSaysWhatToCheck = true;
// Passed by the two texts whose body is the engine's own words (callPanicked and streamFailed),
// since nothing in them tells the user what to check.
constexpr bool kOnlySaysWhatFailed = false;

} // namespace

// Looks the call up by its number in the call table; a number with no entry gives a fixed phrase
// instead of a null, so every text below can name the call it is about.
std::string_view callName(wire::CallId call)
{
    const wire::CallInfo* info = wire::find_call(static_cast<std::int32_t>(call));
    return info != nullptr ? info->name : std::string_view("an unknown call");
}

// `how` says how the library was looked for and `loader_error` is the loader's own text; both go
// inside the message unchanged.
EngineError EngineError::libraryNotLoaded(std::string_view how, std::string_view loader_error)
{
    return EngineError(EngineErrorKind::LibraryNotLoaded,
                       "The engine library could not be loaded (" + text(how) +
                           "): " + text(loader_error) +
                           ". Check that the engine is built or installed, or set QEL_ENGINE_DIR "
                           "to the folder that holds libqel_engine.so.",
                       kSaysWhatToCheck);
}

EngineError EngineError::missingEntryPoint(std::string_view symbol, std::string_view how)
{
    return EngineError(EngineErrorKind::MissingEntryPoint,
                       "The engine library has no entry point \"" + text(symbol) + "\" (" +
                           text(how) + "). It is not an engine this UI can use. " + kSameBuild,
                       kSaysWhatToCheck);
}

// The UI's hash comes first, then the engine's, so with a UI hash of 5 and an engine hash of 9 the
// text reads "the UI's interface hash is 5, the engine's is 9".
EngineError EngineError::interfaceMismatch(std::int32_t ui_hash, std::int32_t engine_hash,
                                           std::string_view how)
{
    return EngineError(EngineErrorKind::InterfaceMismatch,
                       "The UI and the engine library were built from different interface "
                       "definitions: the UI's interface hash is " +
                           std::to_string(ui_hash) + ", the engine's is " +
                           std::to_string(engine_hash) + " (" + text(how) + "). " + kSameBuild,
                       kSaysWhatToCheck);
}

// The version printed is the one this UI was compiled against, read from the bridge header's
// macros, and `status` is the engine's nonzero answer as a number.
EngineError EngineError::runtimeApiRefused(std::int32_t status, std::string_view how)
{
    return EngineError(EngineErrorKind::RuntimeApiRefused,
                       "The engine library refused the UI run time's table of functions "
                       "(version " +
                           std::to_string(QEL_RUNTIME_API_MAJOR) + "." +
                           std::to_string(QEL_RUNTIME_API_MINOR) + ", answer " +
                           std::to_string(status) + ", " + text(how) + "). " + kSameBuild,
                       kSaysWhatToCheck);
}

// The text begins with the call's name from callName, followed by the engine's text as it came.
EngineError EngineError::callPanicked(wire::CallId call, std::string_view engine_text)
{
    return EngineError(EngineErrorKind::CallPanicked,
                       text(callName(call)) + " failed in the engine: " + text(engine_text),
                       kOnlySaysWhatFailed);
}

EngineError EngineError::streamFailed(std::string_view engine_text)
{
    // The engine's own text is the whole message: the stream's error value is
    // a text written for the user.
    return EngineError(EngineErrorKind::StreamFailed, text(engine_text), kOnlySaysWhatFailed);
}

EngineError EngineError::errorWithoutDecoder(wire::CallId call)
{
    return EngineError(EngineErrorKind::ErrorWithoutDecoder,
                       "The engine answered " + text(callName(call)) +
                           " with an error result, but that call declares no error value, so "
                           "the UI cannot read it. " +
                           kSameBuild,
                       kSaysWhatToCheck);
}

// `action` is a std::uint8_t, so std::to_string receives it promoted to an integer and prints
// digits: a reply starting with byte 7 reads "the action byte 7", not a character.
EngineError EngineError::unknownAction(wire::CallId call, std::uint8_t action)
{
    return EngineError(EngineErrorKind::UnknownAction,
                       "The engine's reply to " + text(callName(call)) +
                           " begins with the action byte " + std::to_string(action) +
                           ", which is none of success (0), error (1) and panic (3). " + kSameBuild,
                       kSaysWhatToCheck);
}

EngineError EngineError::malformedReply(wire::CallId call, std::string_view problem)
{
    return EngineError(EngineErrorKind::MalformedReply,
                       "The engine's reply to " + text(callName(call)) +
                           " could not be read: " + text(problem) + ". " + kSameBuild,
                       kSaysWhatToCheck);
}

// `what` is either a call's name (from requireBound) or a phrase such as "the engine API" (from
// EngineBridge::api), and it starts the sentence.
EngineError EngineError::notInitialised(std::string_view what)
{
    return EngineError(EngineErrorKind::NotInitialised,
                       text(what) +
                           " was called before the engine was bound: nothing was sent. "
                           "EngineBridge::init must complete before the UI makes any call.",
                       kSaysWhatToCheck);
}

EngineError EngineError::alreadyInitialised()
{
    return EngineError(EngineErrorKind::AlreadyInitialised,
                       "EngineBridge::init was called a second time; the engine is already "
                       "bound and nothing was changed. Start-up must initialise the bridge "
                       "once.",
                       kSaysWhatToCheck);
}

// `bytes` is the full encoded size, which is above the largest std::int32_t that a bridge buffer's
// length can carry.
EngineError EngineError::argumentsTooLarge(wire::CallId call, std::size_t bytes)
{
    return EngineError(EngineErrorKind::ArgumentsTooLarge,
                       "The arguments of " + text(callName(call)) + " take " +
                           std::to_string(bytes) +
                           " bytes, more than a bridge buffer can hold; nothing was sent. "
                           "Check the settings being written for oversized texts.",
                       kSaysWhatToCheck);
}

} // namespace qel::ui
