// The renderer choice.
#include "renderer_choice.h"

#include "virtual_machine.h"

#include <glib.h>

namespace qel::launcher {

namespace {

constexpr const char* kRendererVariable = "QEL_RENDERER";
constexpr const char* kGdkGlVariable = "GDK_GL";

} // namespace

RendererChoice choose_renderer(const char* setting, const std::function<bool()>& is_virtual_machine)
{
    // g_strcmp0 accepts nullptr, so an unset variable matches neither text and falls through to
    // the machine test. The match is exact, so "SKIA" or "skia " fall through as well.
    if (g_strcmp0(setting, "skia") == 0) return RendererChoice::SwitchOff;
    if (g_strcmp0(setting, "impeller") == 0) return RendererChoice::KeepDefault;
    // Software OpenGL in a virtual machine costs more than it gives.
    return is_virtual_machine() ? RendererChoice::SwitchOff : RendererChoice::KeepDefault;
}

RendererChoice renderer_of_this_run()
{
    // As a static local, the environment and the machine are checked once per process, and every
    // later call returns that first result.
    static const RendererChoice choice =
        choose_renderer(g_getenv(kRendererVariable), [] { return detect_virtual_machine(); });
    return choice;
}

void prepare_renderer(RendererChoice choice)
{
    // FALSE keeps a GDK_GL that is already set.
    if (choice == RendererChoice::SwitchOff) g_setenv(kGdkGlVariable, "disable", FALSE);
}

} // namespace qel::launcher
