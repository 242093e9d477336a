// Mapping the UI program ahead of time. The UI program and the libraries it
// needs beyond GTK (gtkmm and its kin) take a good part of the start-up to
// load and relocate, all before the view can call the entry point. So this
// library starts loading them as soon as the dynamic loader has loaded it,
// on a thread of its own, while the launcher's main thread starts GTK. When
// the view loads the UI program (load_ui_module), the dynamic loader hands
// back the copy already mapped, or waits for the thread to finish mapping
// it. Nothing in the UI program is called from here, and a failure is left
// to the view's own load, which reports it.
#include "ui_module.h"

#include <dlfcn.h>
#include <thread>

namespace qel::embed {

namespace {

// Its reference keeps the module mapped for the rest of the process, as the
// view's own reference does once the UI program runs.
void preload_ui_module()
{
    if (auto path = ui_module_path()) dlopen(path->c_str(), RTLD_NOW | RTLD_LOCAL);
}

[[gnu::constructor]] void start_preloading_ui_module()
{
    std::thread(preload_ui_module).detach();
}

} // namespace

} // namespace qel::embed
