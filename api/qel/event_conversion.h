// The event the UI sees for each engine event, and the flag and message of a
// finished write. Pure functions; any thread (in practice the event
// forwarder). Keeping the units map and posting are done elsewhere.
#pragma once

#include "messages/engine_messages.h"
#include "wire/records.h"

#include <string>

namespace qel::api {

// `ok` and `message` of a finished write as the UI shows them.
[[nodiscard]] wire::event::WriteFinished write_finished_event(std::string uuid,
                                                              const WriteResult& outcome);

// The bridge event with the same tag; settings go through to_qel_settings.
// TextLinesDropped becomes a version event of its unit whose text says how
// many lines were dropped ("1 text line dropped", "250 text lines dropped"):
// it begins with a digit, so it never reads as a line that announces a unit.
[[nodiscard]] wire::QelEvent to_qel_event(const EngineEvent& event);

} // namespace qel::api
