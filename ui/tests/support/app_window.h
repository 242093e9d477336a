// The program's root view as the program shows it, for view tests and
// benchmarks: a QelApp over the state, with a presets store in a temporary
// folder of its own, in a window of the program's opening size. Main thread
// only; GTK must be initialised.
#pragma once

#include "engine/engine.h"
#include "model/app_state.h"
#include "model/preset_store.h"
#include "support/main_loop_wait.h"
#include "views/qel_app.h"

#include <cstdlib>
#include <filesystem>
#include <gtkmm/window.h>
#include <memory>
#include <string>

namespace qel::ui::test {

// A presets store over a fresh temporary folder, removed with it.
class TemporaryPresets {
public:
    TemporaryPresets()
    {
        char folder_template[] = "/tmp/qel-presets-XXXXXX";
        m_folder = ::mkdtemp(folder_template);
        store = await(PresetStore::openIn(m_folder));
    }
    ~TemporaryPresets() { std::filesystem::remove_all(m_folder); }
    TemporaryPresets(const TemporaryPresets&) = delete;
    TemporaryPresets& operator=(const TemporaryPresets&) = delete;

    std::unique_ptr<PresetStore> store;

private:
    std::string m_folder;
};

// A shown window of the program's size holding a QelApp; the QelApp is the
// window's.
inline std::unique_ptr<Gtk::Window> showAppWindow(AppState& state, PresetStore& presets,
                                                  Engine& engine, QelApp*& app)
{
    auto window = std::make_unique<Gtk::Window>();
    window->set_default_size(1100, 900);
    app = Gtk::make_managed<QelApp>(state, presets, engine);
    window->add(*app);
    app->show();
    window->show();
    return window;
}

} // namespace qel::ui::test
