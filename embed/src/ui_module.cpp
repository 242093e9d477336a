// Finding and loading the UI program.
#include "ui_module.h"

#include <dlfcn.h>
#include <glib.h>

namespace qel::embed {

namespace {

// Joined to the executable's folder by ui_module_path, so the module is found wherever the program
// is installed.
constexpr const char* kModuleFile = "lib/libqel_ui.so";

std::string last_dl_error()
{
    // dlerror returns null when no error is pending, and the fallback keeps the message from
    // ending with an empty reason.
    const char* text = dlerror();
    return text != nullptr ? text : "unknown error";
}

} // namespace

std::expected<std::string, StartupError> ui_module_path()
{
    GError* error = nullptr;
    char* executable = g_file_read_link("/proc/self/exe", &error);
    if (executable == nullptr) {
        // Built before g_error_free, because it copies error->message out of the GError.
        StartupError failure{"The program could not find its own location: " +
                                 std::string(error->message),
                             {"/proc/self/exe must be readable: the program looks for " +
                              std::string(kModuleFile) + " in its own folder."}};
        g_error_free(error);
        return std::unexpected(std::move(failure));
    }
    // For an executable at /opt/app/bin/prog this is /opt/app/bin, and the path becomes
    // /opt/app/bin/lib/libqel_ui.so.
    char* folder = g_path_get_dirname(executable);
    char* path = g_build_filename(folder, kModuleFile, nullptr);
    std::string result = path;
    g_free(path);
    g_free(folder);
    g_free(executable);
    return result;
}

std::expected<QelUiMainFn, StartupError> load_ui_module(const std::string& path)
{
    // RTLD_LOCAL: the UI program's own symbols stay its own; it reaches the
    // engine library by name, not through this module's symbol table.
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
        return std::unexpected(StartupError{
            "The UI program could not be loaded: " + last_dl_error(),
            {"Looked for " + path + ".",
             "The UI program is built with the rest of the program (make build) and must be in "
             "the folder lib next to the executable."}});
    }
    // Clears any error left pending by earlier dl calls, so last_dl_error below reports only
    // dlsym's own failure.
    dlerror();
    void* entry = dlsym(module, QEL_UI_MAIN_SYMBOL);
    if (entry == nullptr) {
        StartupError failure{"The UI program has no entry point " +
                                 std::string(QEL_UI_MAIN_SYMBOL) + ": " + last_dl_error(),
                             {"Loaded " + path + ".",
                              "It must be the UI program built together with this executable."}};
        // Drops this load's reference, since without an entry point nothing runs from the module.
        dlclose(module);
        return std::unexpected(std::move(failure));
    }
    return reinterpret_cast<QelUiMainFn>(entry);
}

} // namespace qel::embed
