// The one place where failures that nobody awaited end up: a failed future
// that was dropped, an error on a stream without an error handler, a
// start-up step that failed. Main thread only. It writes the failure to
// standard error and hands it to the presenter that the window installs, so
// the user sees it too; it never ends the process.
#pragma once

#include <exception>
#include <functional>
#include <string>

namespace qel::ui {

// The failure's text: what() of a std::exception, else a fixed description.
std::string describeError(std::exception_ptr error);

// Writes "qel_ui: " and the failure's text as one line on standard error,
// then calls the presenter, if one is installed.
void reportUncaughtError(std::exception_ptr error);

// Installs the function that shows a reported failure to the user, replacing
// the previous one; an empty function removes it.
void setUncaughtErrorPresenter(std::function<void(const std::string& message)> presenter);

// Hands a failure's text to the presenter installed now, if any, without a
// line on standard error: for a failure that was reported (and written there)
// before anything could show it.
void presentUncaughtError(const std::string& message);

} // namespace qel::ui
