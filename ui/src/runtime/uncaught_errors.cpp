// Main thread only, like everything that reports here.
#include "runtime/uncaught_errors.h"

#include <cstdio>
#include <utility>

namespace qel::ui {
namespace {

std::function<void(const std::string&)>& presenter()
{
    // Never destroyed: a failure may be reported while the process exits.
    static auto* const installed = new std::function<void(const std::string&)>;
    return *installed;
}

} // namespace

std::string describeError(std::exception_ptr error)
{
    try {
        std::rethrow_exception(std::move(error));
    } catch (const std::exception& failure) {
        return failure.what();
    } catch (...) {
        return "a failure without a description";
    }
}

void reportUncaughtError(std::exception_ptr error)
{
    const std::string message = describeError(std::move(error));
    const std::string line = "qel_ui: " + message + "\n";
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
    presentUncaughtError(message);
}

void presentUncaughtError(const std::string& message)
{
    // A copy, so that a presenter may replace itself while it runs.
    if (auto show = presenter()) show(message);
}

void setUncaughtErrorPresenter(std::function<void(const std::string& message)> presenter_function)
{
    presenter() = std::move(presenter_function);
}

} // namespace qel::ui
