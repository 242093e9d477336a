// Whether the user asked for simulated units: QEL_SIMULATE set to exactly "1".
// Main thread only.
#pragma once

namespace qel::ui {

// True only for the value "1": "0", "true", " 1" and an unset variable (null)
// give false.
bool isSimulateRequest(const char* value);

// The flag for this process, read from the environment at its first use and
// kept: a later change of QEL_SIMULATE does not change it.
bool simulateRequested();

} // namespace qel::ui
