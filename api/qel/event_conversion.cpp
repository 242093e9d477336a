// The bridge form of each engine event and the texts of a finished write.
// Pure; runs on the event forwarder thread. Posting is event_stream's.
#include "qel/event_conversion.h"

#include "qel/settings_conversion.h"
#include "wire/dropped_lines.h"

#include <cstddef>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

namespace qel::api {

namespace {

// Puts the separator only between names, so {"a", "b"} with ", " gives "a, b"; one name gives that
// name alone, and no names give an empty string.
std::string join(const std::vector<std::string>& names, std::string_view separator)
{
    std::string joined;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i != 0) joined += separator;
        joined += names[i];
    }
    return joined;
}

// The message of a finished write; empty when the write was confirmed.
std::string write_outcome_message(const WriteResult& outcome)
{
    // Exactly one branch matches each alternative; the final static_assert stops the build when
    // the variant gains an alternative that no branch names.
    return std::visit(
        [](const auto& result) -> std::string {
            using R = std::decay_t<decltype(result)>;
            if constexpr (std::is_same_v<R, WriteResult::Confirmed>) {
                return "";
            } else if constexpr (std::is_same_v<R, WriteResult::NoAnswer>) {
                return "the unit did not answer after the write";
            } else if constexpr (std::is_same_v<R, WriteResult::Mismatch>) {
                // With differences {"led", "squelch"} the text ends in "led, squelch"; an empty
                // list leaves nothing after the colon.
                return "the unit kept different values for: " + join(result.differences, ", ");
            } else if constexpr (std::is_same_v<R, WriteResult::Busy>) {
                return "a previous write to this unit is still being confirmed";
            } else {
                static_assert(std::is_same_v<R, WriteResult::WriteFailed>);
                return "serial write failed: " + result.error;
            }
        },
        outcome.value);
}

} // namespace

wire::event::WriteFinished write_finished_event(std::string uuid, const WriteResult& outcome)
{
    // ok is true only for Confirmed, the one outcome whose message is empty, so the message is
    // non-empty exactly when ok is false.
    return {.uuid = std::move(uuid),
            .ok = std::holds_alternative<WriteResult::Confirmed>(outcome.value),
            .message = write_outcome_message(outcome)};
}

wire::QelEvent to_qel_event(const EngineEvent& event)
{
    // Same pattern as write_outcome_message: each engine event alternative maps to one bridge
    // event, and an unlisted alternative fails the static_assert at build time.
    return std::visit(
        [](const auto& e) -> wire::QelEvent {
            using E = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<E, EngineEvent::Connected>) {
                // Fields are copied, not moved, because the engine event is borrowed as const.
                return wire::event::Connected{.uuid = e.uuid, .port = e.port};
            } else if constexpr (std::is_same_v<E, EngineEvent::Disconnected>) {
                return wire::event::Disconnected{.uuid = e.uuid, .reason = e.reason};
            } else if constexpr (std::is_same_v<E, EngineEvent::Settings>) {
                return wire::event::Settings{.uuid = e.uuid,
                                             .settings = to_qel_settings(e.settings)};
            } else if constexpr (std::is_same_v<E, EngineEvent::Version>) {
                return wire::event::Version{.uuid = e.uuid, .text = e.text};
            } else if constexpr (std::is_same_v<E, EngineEvent::WriteFinished>) {
                // Goes through write_finished_event so the stream reports the same ok flag and
                // message as any other user of that function; e.uuid is copied into its by-value
                // parameter.
                return write_finished_event(e.uuid, e.outcome);
            } else if constexpr (std::is_same_v<E, EngineEvent::OpenProblems>) {
                return wire::event::OpenProblems{.problems = e.problems};
            } else {
                static_assert(std::is_same_v<E, EngineEvent::TextLinesDropped>);
                // The bridge has no event of its own for it: the UI sees a
                // line of the unit's that says how many were dropped.
                return wire::event::Version{.uuid = e.uuid,
                                            .text = wire::dropped_lines_text(e.count)};
            }
        },
        event.value);
}

} // namespace qel::api
