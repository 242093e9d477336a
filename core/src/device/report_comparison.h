// Judges a write by the unit's next usable report: the names of what differs,
// in key order, or Confirmed. Pure; runs on a device worker's thread. It does
// not decide when a report may confirm (the worker's poll gate does).
#pragma once

#include "messages/engine_messages.h"
#include "settings/settings.h"

namespace qel {

// Compares the JSON values of both records key by key in byte order. The
// current preset index is the unit's own business and never counts; a channel
// list of the same length is compared entry by entry ("channel 3"), one of
// another length as the one entry "channels".
WriteResult compare_report(const Settings& report, const Settings& written);

} // namespace qel
