// Tests of the view in a real X server, with the stub UI program
// (stub_ui_module.c) as lib/libqel_ui.so beside this test program: the view
// finds it by its real rule. Each test makes a window with a view, as the
// launcher does, and runs the main loop until what it waits for happens or
// its deadline passes. The tests named WithoutOpenGl run on a display that
// offers no OpenGL (Xvfb -extension GLX); the others on one that does.
#include "qel_embed.h"

#include <algorithm>
#include <chrono>
#include <dlfcn.h>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace std::chrono_literals;

// The stub UI program's test functions, from the very copy the view loads.
struct Stub {
    void (*set_mode)(const char*);
    int (*main_calls)();
    int (*root_draws)();
    GtkWidget* (*root)();
    void (*drawn_size)(int*, int*);
    void (*release)();
};

template <typename Fn>
Fn symbol(void* module, const char* name)
{
    void* address = dlsym(module, name);
    if (address == nullptr) g_error("the stub UI program has no %s", name);
    return reinterpret_cast<Fn>(address);
}

const Stub& stub()
{
    static const Stub loaded = [] {
        gchar* executable = g_file_read_link("/proc/self/exe", nullptr);
        gchar* folder = g_path_get_dirname(executable);
        gchar* path = g_build_filename(folder, "lib", "libqel_ui.so", nullptr);
        void* module = dlopen(path, RTLD_NOW | RTLD_LOCAL);
        if (module == nullptr) g_error("cannot load %s: %s", path, dlerror());
        g_free(path);
        g_free(folder);
        g_free(executable);
        return Stub{symbol<void (*)(const char*)>(module, "qel_stub_ui_set_mode"),
                    symbol<int (*)()>(module, "qel_stub_ui_main_calls"),
                    symbol<int (*)()>(module, "qel_stub_ui_root_draws"),
                    symbol<GtkWidget* (*)()>(module, "qel_stub_ui_root"),
                    symbol<void (*)(int*, int*)>(module, "qel_stub_ui_drawn_size"),
                    symbol<void (*)()>(module, "qel_stub_ui_release")};
    }();
    return loaded;
}

// Runs the main loop until `condition` holds or the deadline passes; a
// ticking source wakes the loop so that the deadline is seen.
bool run_until(const std::function<bool()>& condition, std::chrono::milliseconds timeout = 20s)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    const guint tick = g_timeout_add(
        20, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
    bool met = condition();
    while (!met && std::chrono::steady_clock::now() < deadline) {
        g_main_context_iteration(nullptr, TRUE);
        met = condition();
    }
    g_source_remove(tick);
    return met;
}

void run_pending()
{
    while (g_main_context_pending(nullptr))
        g_main_context_iteration(nullptr, FALSE);
}

void collect_labels(GtkWidget* widget, std::vector<std::string>& texts)
{
    if (GTK_IS_LABEL(widget)) texts.emplace_back(gtk_label_get_text(GTK_LABEL(widget)));
    if (GTK_IS_CONTAINER(widget))
        gtk_container_forall(
            GTK_CONTAINER(widget),
            [](GtkWidget* child, gpointer data) {
                collect_labels(child, *static_cast<std::vector<std::string>*>(data));
            },
            &texts);
}

bool contains(const std::vector<std::string>& texts, const std::string& text)
{
    for (const auto& each : texts)
        if (each == text) return true;
    return false;
}

struct Rgb {
    int red, green, blue;
    bool operator==(const Rgb&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Rgb& rgb)
{
    return out << "rgb(" << rgb.red << ", " << rgb.green << ", " << rgb.blue << ")";
}

// The colour the X server holds for the window at (x, y): what is on screen.
Rgb pixel(GtkWidget* window, int x, int y)
{
    GdkPixbuf* pixbuf = gdk_pixbuf_get_from_window(gtk_widget_get_window(window), x, y, 1, 1);
    if (pixbuf == nullptr) return {-1, -1, -1};
    const guchar* p = gdk_pixbuf_read_pixels(pixbuf);
    Rgb rgb{p[0], p[1], p[2]};
    g_object_unref(pixbuf);
    return rgb;
}

constexpr int kWidth = 640;
constexpr int kHeight = 480;

class ViewTest : public testing::Test {
protected:
    // What held when "first-frame" came.
    struct FirstFrameMoment {
        int root_draws = 0;
        int drawn_width = 0; // the root's size when it drew
        int drawn_height = 0;
        bool window_visible = false;
        bool root_in_view = false;
    };

    GtkWidget* window = nullptr;
    QelEmbedView* view = nullptr;
    int first_frames = 0;
    int draws_before = 0;
    FirstFrameMoment at_first_frame;

    // A window holding a view for a project with two arguments, made as the
    // launcher makes it: realized, and shown on "first-frame".
    void make_view(const char* mode, bool gpu_renderer = true)
    {
        stub().set_mode(mode);
        draws_before = stub().root_draws();
        QelEmbedProject* project = qel_embed_project_new();
        const char* arguments[] = {"--one", "two words", nullptr};
        qel_embed_project_set_arguments(project, arguments);
        qel_embed_project_set_gpu_renderer(project, gpu_renderer);
        window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        gtk_window_set_default_size(GTK_WINDOW(window), kWidth, kHeight);
        view = QEL_EMBED_VIEW(qel_embed_view_new(project));
        g_object_unref(project);
        gtk_widget_show(GTK_WIDGET(view));
        gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
        g_signal_connect(view, "first-frame", G_CALLBACK(on_first_frame), this);
        gtk_widget_realize(GTK_WIDGET(view));
    }

    static void on_first_frame(QelEmbedView*, gpointer data)
    {
        auto* self = static_cast<ViewTest*>(data);
        ++self->first_frames;
        if (self->first_frames > 1) return;
        GtkWidget* root = stub().root();
        self->at_first_frame.root_draws = stub().root_draws() - self->draws_before;
        self->at_first_frame.window_visible = gtk_widget_get_visible(self->window);
        stub().drawn_size(&self->at_first_frame.drawn_width, &self->at_first_frame.drawn_height);
        if (root != nullptr)
            self->at_first_frame.root_in_view =
                gtk_widget_is_ancestor(root, GTK_WIDGET(self->view));
        gtk_widget_show(self->window);
    }

    bool wait_first_frame()
    {
        return run_until([this] { return first_frames > 0; });
    }

    std::vector<std::string> labels() const
    {
        std::vector<std::string> texts;
        collect_labels(GTK_WIDGET(view), texts);
        return texts;
    }

    // Waits until the window shows `colour` in its bottom right corner,
    // which the stub's content leaves free.
    bool wait_background(Rgb colour)
    {
        return run_until([&] {
            return gtk_widget_get_mapped(window) &&
                   pixel(window, kWidth - 8, kHeight - 8) == colour;
        });
    }

    void TearDown() override
    {
        if (window != nullptr) gtk_widget_destroy(window);
        run_pending();
    }
};

TEST_F(ViewTest, FirstFrameComesOnlyAfterTheRootWasLaidOutAndDrawnWithTheWindowHidden)
{
    const int calls_before = stub().main_calls();
    make_view("wait");
    ASSERT_TRUE(run_until([&] { return stub().main_calls() > calls_before; }));
    run_pending();
    EXPECT_EQ(first_frames, 0) << "no root yet, so no first frame";
    EXPECT_FALSE(gtk_widget_get_visible(window));

    stub().release();
    ASSERT_TRUE(wait_first_frame());
    EXPECT_GE(at_first_frame.root_draws, 1);
    EXPECT_TRUE(at_first_frame.root_in_view) << "the root is in the view when the window shows";
    EXPECT_FALSE(at_first_frame.window_visible) << "drawn before the window was ever shown";

    // Laid out offscreen at the size it then has in the window.
    const int drawn = stub().root_draws();
    ASSERT_TRUE(run_until([&] { return stub().root_draws() > drawn; }));
    int width = 0;
    int height = 0;
    stub().drawn_size(&width, &height);
    EXPECT_EQ(at_first_frame.drawn_width, width);
    EXPECT_EQ(at_first_frame.drawn_height, height);
}

TEST_F(ViewTest, FirstFrameComesOnceThoughTheWindowDrawsAgain)
{
    make_view("root");
    ASSERT_TRUE(wait_first_frame());
    const int drawn = stub().root_draws();
    ASSERT_TRUE(run_until([&] { return stub().root_draws() > drawn; }))
        << "the root draws again in the shown window";
    gtk_widget_queue_draw(window);
    const int redrawn = stub().root_draws();
    ASSERT_TRUE(run_until([&] { return stub().root_draws() > redrawn; }));
    EXPECT_EQ(first_frames, 1);
}

// The content is a layer of an overlay, which counts only its bottom layer
// towards its size: the view itself asks for the content's size, so the
// window never becomes smaller than its content needs.
TEST_F(ViewTest, TheWindowAsksForTheSizeItsContentNeeds)
{
    make_view("root");
    ASSERT_TRUE(wait_first_frame());
    GtkRequisition content;
    gtk_widget_get_preferred_size(stub().root(), &content, nullptr);
    ASSERT_GT(content.width, 0);
    GtkRequisition window_minimum;
    gtk_widget_get_preferred_size(window, &window_minimum, nullptr);
    EXPECT_GE(window_minimum.width, content.width);
    EXPECT_GE(window_minimum.height, content.height);
}

TEST_F(ViewTest, RootHandedOverDuringTheEntryCallIsShown)
{
    make_view("now");
    ASSERT_TRUE(wait_first_frame());
    EXPECT_TRUE(contains(labels(), "Stub UI root"));
}

TEST_F(ViewTest, UiProgramReceivesTheProjectArguments)
{
    make_view("root");
    ASSERT_TRUE(wait_first_frame());
    EXPECT_TRUE(contains(labels(), "Arguments: [--one] [two words]"));
}

TEST_F(ViewTest, ErrorPageIsAFirstFrameAndGoesToStandardError)
{
    testing::internal::CaptureStderr();
    make_view("error");
    const bool came = wait_first_frame();
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(came);
    EXPECT_TRUE(contains(labels(), "The stub UI program failed on purpose."));
    EXPECT_TRUE(contains(labels(), "The program could not start"));
    EXPECT_NE(err.find("Start-up error: The stub UI program failed on purpose.\n"),
              std::string::npos)
        << err;
}

TEST_F(ViewTest, SecondAnswerOfTheUiProgramIsIgnored)
{
    testing::internal::CaptureStderr();
    make_view("twice");
    const bool came = wait_first_frame();
    run_pending();
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(came);
    EXPECT_TRUE(contains(labels(), "Stub UI root"));
    EXPECT_FALSE(contains(labels(), "The stub UI program failed on purpose."));
    EXPECT_NE(err.find("called show_error after"), std::string::npos) << err;
    EXPECT_EQ(first_frames, 1);
}

TEST_F(ViewTest, NoRootWidgetGivesTheErrorPage)
{
    testing::internal::CaptureStderr();
    make_view("null");
    const bool came = wait_first_frame();
    testing::internal::GetCapturedStderr();
    ASSERT_TRUE(came);
    EXPECT_TRUE(contains(labels(), "The UI program handed over no root widget."));
}

TEST_F(ViewTest, FocusGoesToTheContentOnceItIsThere)
{
    const int calls_before = stub().main_calls();
    make_view("wait");
    gtk_widget_grab_focus(GTK_WIDGET(view));
    ASSERT_TRUE(run_until([&] { return stub().main_calls() > calls_before; }));
    stub().release();
    ASSERT_TRUE(wait_first_frame());
    GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(window));
    ASSERT_TRUE(GTK_IS_BUTTON(focus));
    EXPECT_STREQ(gtk_button_get_label(GTK_BUTTON(focus)), "Stub button");
}

// The UI program answers when it is ready, which may be after the window
// is gone: the answer must then be dropped, never shown in freed widgets.
TEST_F(ViewTest, RootArrivingAfterTheViewWasFinalizedIsDropped)
{
    const int calls_before = stub().main_calls();
    make_view("wait");
    ASSERT_TRUE(run_until([&] { return stub().main_calls() > calls_before; }));
    gtk_widget_destroy(std::exchange(window, nullptr));
    run_pending();
    stub().release();
    run_pending();
    EXPECT_EQ(first_frames, 0);
}

// The root is in the view at once and drawn from the main loop: a window
// destroyed in between takes it along, and no first frame follows.
TEST_F(ViewTest, RootWaitingForItsFirstDrawWhenTheViewIsDestroyedIsDropped)
{
    const int calls_before = stub().main_calls();
    make_view("wait");
    ASSERT_TRUE(run_until([&] { return stub().main_calls() > calls_before; }));
    const int draws_before_release = stub().root_draws();
    stub().release();
    EXPECT_TRUE(gtk_widget_is_ancestor(stub().root(), GTK_WIDGET(view)));
    gtk_widget_destroy(std::exchange(window, nullptr));
    run_pending();
    EXPECT_EQ(first_frames, 0);
    EXPECT_EQ(stub().root_draws(), draws_before_release);
}

TEST_F(ViewTest, DestroyedViewStillHeldTakesABackgroundColour)
{
    make_view("root");
    g_object_ref(view);
    gtk_widget_destroy(std::exchange(window, nullptr));
    const GdkRGBA colour{1.0, 1.0, 1.0, 1.0};
    qel_embed_view_set_background(view, &colour);
    run_pending();
    EXPECT_EQ(first_frames, 0);
    g_object_unref(view);
}

TEST_F(ViewTest, RendererIsOpenGlByDefault)
{
    make_view("root");
    EXPECT_EQ(qel_embed_view_get_renderer(view), QEL_EMBED_RENDERER_GL);
    ASSERT_TRUE(wait_first_frame());
    EXPECT_TRUE(wait_background({0, 0, 0}));
}

TEST_F(ViewTest, RendererIsCairoWhenSwitchedOff)
{
    make_view("root", false);
    EXPECT_EQ(qel_embed_view_get_renderer(view), QEL_EMBED_RENDERER_CAIRO);
    ASSERT_TRUE(wait_first_frame());
    EXPECT_EQ(qel_embed_view_get_renderer(view), QEL_EMBED_RENDERER_CAIRO);
}

class BackgroundTest : public ViewTest, public testing::WithParamInterface<bool> {};

TEST_P(BackgroundTest, BackgroundColourPaintsBehindTheContent)
{
    make_view("root", GetParam());
    const GdkRGBA colour{0x33 / 255.0, 0x66 / 255.0, 0xCC / 255.0, 1.0};
    qel_embed_view_set_background(view, &colour);
    ASSERT_TRUE(wait_first_frame());
    EXPECT_TRUE(wait_background({0x33, 0x66, 0xCC}))
        << "on screen: " << pixel(window, kWidth - 8, kHeight - 8);
}

INSTANTIATE_TEST_SUITE_P(Renderers, BackgroundTest, testing::Values(true, false),
                         [](const auto& info) { return info.param ? "OpenGl" : "Cairo"; });

TEST_F(ViewTest, FallsBackToCairoWithOneLineWhenOpenGlFailsWithoutOpenGl)
{
    testing::internal::CaptureStderr();
    make_view("root");
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(qel_embed_view_get_renderer(view), QEL_EMBED_RENDERER_CAIRO);
    EXPECT_EQ(err.rfind("qel_embed: OpenGL is not available (", 0), 0u) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;

    const GdkRGBA colour{0x33 / 255.0, 0x66 / 255.0, 0xCC / 255.0, 1.0};
    qel_embed_view_set_background(view, &colour);
    ASSERT_TRUE(wait_first_frame());
    EXPECT_TRUE(wait_background({0x33, 0x66, 0xCC}));
}

} // namespace

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    gtk_init(&argc, &argv);
    return RUN_ALL_TESTS();
}
