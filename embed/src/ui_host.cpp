// The host handed to the UI program. The UI program answers once, with its
// root widget or with an error; the host forwards that answer to the view if
// the view still exists.
#include "ui_host.h"

#include "view_private.h"

#include <cstdio>
#include <memory>
#include <vector>

namespace qel::embed {

namespace {

struct HostState {
    QelUiHost host{};
    GWeakRef view;
    char** arguments = nullptr;
    bool answered = false;
};

// Every host ever made, reachable for the rest of the process (see
// ui_host_new). A view makes one; a process makes a handful at most.
std::vector<std::unique_ptr<HostState>>& all_hosts()
{
    static auto* hosts = new std::vector<std::unique_ptr<HostState>>;
    return *hosts;
}

HostState* state_of(const QelUiHost* host)
{
    return static_cast<HostState*>(host->host_data);
}

// True for the first answer; a second one breaks the module contract and is
// reported, not obeyed: the view already shows the first.
bool take_answer(HostState* state, const char* what)
{
    if (!state->answered) {
        state->answered = true;
        return true;
    }
    std::fprintf(stderr,
                 "qel_embed: the UI program called %s after it had already handed over "
                 "its root widget or an error; ignored\n",
                 what);
    return false;
}

void set_root(const QelUiHost* host, GtkWidget* root)
{
    HostState* state = state_of(host);
    if (root != nullptr) g_object_ref_sink(root);
    if (take_answer(state, "set_root")) {
        if (auto* view = static_cast<QelEmbedView*>(g_weak_ref_get(&state->view))) {
            if (root != nullptr)
                view_present_root(view, root);
            else
                view_present_error(view, {"The UI program handed over no root widget.",
                                          {"It must be the UI program built together with this "
                                           "executable."}});
            g_object_unref(view);
        }
    }
    if (root != nullptr) g_object_unref(root);
}

void show_error(const QelUiHost* host, const char* message)
{
    HostState* state = state_of(host);
    if (!take_answer(state, "show_error")) return;
    StartupError error{message != nullptr ? message : "The UI program failed to start.", {}};
    if (auto* view = static_cast<QelEmbedView*>(g_weak_ref_get(&state->view))) {
        view_present_error(view, error);
        g_object_unref(view);
    } else {
        // No page to show it on any more; standard error still gets it.
        write_startup_error(error);
    }
}

} // namespace

const QelUiHost* ui_host_new(QelEmbedView* view, const char* const* arguments)
{
    auto state = std::make_unique<HostState>();
    g_weak_ref_init(&state->view, view);
    state->arguments = g_strdupv(const_cast<char**>(arguments));
    state->host.version = QEL_UI_HOST_VERSION;
    state->host.arguments = state->arguments;
    state->host.set_root = set_root;
    state->host.show_error = show_error;
    state->host.host_data = state.get();
    all_hosts().push_back(std::move(state));
    return &all_hosts().back()->host;
}

} // namespace qel::embed
