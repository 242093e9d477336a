// Whether the launcher switches the embedding's GPU renderer off, from the
// environment variable QEL_RENDERER and, when that does not decide, the
// virtual-machine test. choose_renderer: any thread; the rest: the main
// thread.
#pragma once

#include <functional>

namespace qel::launcher {

enum class RendererChoice {
    KeepDefault, // the embedding layer's default holds (the GPU renderer on)
    SwitchOff,   // cairo only
};

// `setting` is QEL_RENDERER's value (nullptr when not set): exactly "skia"
// switches the GPU renderer off, exactly "impeller" keeps the default, and
// anything else runs `is_virtual_machine`, switching off on a virtual
// machine. The test runs only in that last case.
[[nodiscard]] RendererChoice choose_renderer(const char* setting,
                                             const std::function<bool()>& is_virtual_machine);

// This run's choice, from the process's environment and machine; made once,
// at the first call.
[[nodiscard]] RendererChoice renderer_of_this_run();

// Before GTK starts: with the GPU renderer off, GDK is told that OpenGL is
// not wanted (GDK_GL=disable), so that opening the display does not load
// and probe the OpenGL driver, which nothing will use. A GDK_GL the user
// set wins.
void prepare_renderer(RendererChoice choice);

} // namespace qel::launcher
