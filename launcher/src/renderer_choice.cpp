// The renderer choice.
#include "renderer_choice.h"

#include <glib.h>

namespace qel::launcher {

RendererChoice choose_renderer(const char* setting, const std::function<bool()>& is_virtual_machine)
{
    if (g_strcmp0(setting, "skia") == 0) return RendererChoice::SwitchOff;
    if (g_strcmp0(setting, "impeller") == 0) return RendererChoice::KeepDefault;
    // Software OpenGL in a virtual machine costs more than it gives.
    return is_virtual_machine() ? RendererChoice::SwitchOff : RendererChoice::KeepDefault;
}

} // namespace qel::launcher
