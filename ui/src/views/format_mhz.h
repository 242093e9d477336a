// formatMhz: a frequency in kHz as the user reads and types it, MHz with
// exactly three decimals (216025 is "216.025", 50005 is "50.005"). The
// channel table, the frequency dialog and the dialog's messages all use it.
// Any thread (a pure function).
#pragma once

#include <cstdint>
#include <string>

namespace qel::ui {

// The whole MHz, ".", then the kHz remainder zero-filled to three digits. A
// negative value, which only a hand-edited presets file can bring, is shown
// as "-" and the same form of its magnitude.
std::string formatMhz(std::int64_t khz);

} // namespace qel::ui
