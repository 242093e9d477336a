// The start-up error page. Its look lives in one small stylesheet whose
// selectors only match the page's own style classes, so it never restyles
// the UI program.
#include "error_page.h"

namespace qel::embed {

namespace {

constexpr const char* kTitle = "The program could not start";
constexpr const char* kChecksHeading = "WHAT TO CHECK";

// The system's dark colours: panels #202020, text white, labels grey
// #CCCCCC, red #FF0000 for a failure.
constexpr const char* kStylesheet = R"css(
.qel-startup-error {
    background-color: #202020;
    border-left: 4px solid #FF0000;
    border-radius: 6px;
    padding: 28px 36px 32px 32px;
}
.qel-startup-error-title {
    color: #FFFFFF;
    font-size: 17pt;
    font-weight: bold;
}
.qel-startup-error-message {
    color: #FFFFFF;
    font-size: 12pt;
}
.qel-startup-error-checks-heading {
    color: #CCCCCC;
    font-size: 9pt;
    font-weight: bold;
    margin-top: 10px;
}
.qel-startup-error-check {
    color: #CCCCCC;
}
)css";

void install_stylesheet_once(GdkScreen* screen)
{
    // Without a default screen (no display), the page is built unstyled.
    if (screen == nullptr) return;
    static const char* const kInstalledKey = "qel-startup-error-stylesheet";
    // The screen carries a marker under this key after the first install. Later calls find it and
    // return, so the provider is added only once per screen.
    if (g_object_get_data(G_OBJECT(screen), kInstalledKey) != nullptr) return;
    GtkCssProvider* provider = gtk_css_provider_new();
    // A length of -1 reads the stylesheet up to its terminating NUL. Parse errors are not
    // collected.
    gtk_css_provider_load_from_data(provider, kStylesheet, -1, nullptr);
    // Application priority puts these rules above the theme for the page's own classes.
    gtk_style_context_add_provider_for_screen(screen, GTK_STYLE_PROVIDER(provider),
                                              GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    // The screen keeps the provider for as long as it lives.
    g_object_set_data_full(G_OBJECT(screen), kInstalledKey, provider, g_object_unref);
}

GtkWidget* text_line(const std::string& text, const char* style_class)
{
    // Labels are left-aligned and wrap by word, then by character, within 72 characters. A long
    // unbroken message such as a path therefore cannot widen the page.
    GtkWidget* label = gtk_label_new(text.c_str());
    gtk_label_set_xalign(GTK_LABEL(label), 0.0f);
    gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
    gtk_label_set_line_wrap_mode(GTK_LABEL(label), PANGO_WRAP_WORD_CHAR);
    gtk_label_set_max_width_chars(GTK_LABEL(label), 72);
    gtk_style_context_add_class(gtk_widget_get_style_context(label), style_class);
    return label;
}

} // namespace

GtkWidget* error_page_new(const StartupError& error)
{
    install_stylesheet_once(gdk_screen_get_default());

    // The card's children are spaced 10 px apart. It is centred in both directions, with 24 px
    // side margins keeping it off the window edges.
    GtkWidget* card = gtk_box_new(GTK_ORIENTATION_VERTICAL, 10);
    gtk_style_context_add_class(gtk_widget_get_style_context(card), "qel-startup-error");
    gtk_widget_set_halign(card, GTK_ALIGN_CENTER);
    gtk_widget_set_valign(card, GTK_ALIGN_CENTER);
    gtk_widget_set_margin_start(card, 24);
    gtk_widget_set_margin_end(card, 24);

    gtk_container_add(GTK_CONTAINER(card), text_line(kTitle, "qel-startup-error-title"));
    gtk_container_add(GTK_CONTAINER(card), text_line(error.message, "qel-startup-error-message"));
    // With no checks, the page shows only the title and the message, with no empty heading.
    if (!error.checks.empty()) {
        gtk_container_add(GTK_CONTAINER(card),
                          text_line(kChecksHeading, "qel-startup-error-checks-heading"));
        for (const auto& check : error.checks)
            gtk_container_add(GTK_CONTAINER(card), text_line(check, "qel-startup-error-check"));
    }
    // show_all makes the card and every label visible at once. The card is returned with its
    // floating reference, which the container it is added to takes.
    gtk_widget_show_all(card);
    return card;
}

} // namespace qel::embed
