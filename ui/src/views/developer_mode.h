// Developer mode: the developer panel above the status line, and (later) the
// "Charge" row of the settings form. No control switches it on; the
// environment does, with QEL_DEVELOPER=1, read once when the page is made.
// Any thread.
#pragma once

namespace qel::ui {

// True only when QEL_DEVELOPER is exactly "1".
bool developerModeRequested();

} // namespace qel::ui
