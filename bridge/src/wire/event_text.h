// The text form of a QelEvent, for logs, test output and error texts. Any
// thread; no shared state. The other records have no text form of their own;
// a settings event shows its QelSettings field by field.
#pragma once

#include "wire/records.h"

#include <string>

namespace qel::wire {

// "QelEvent.connected(uuid: SIM0001, port: simulator)", and likewise for the
// other variants; lists as "[a, b]", flags as true or false.
std::string to_string(const QelEvent& event);

} // namespace qel::wire
