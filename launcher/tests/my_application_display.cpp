// MyApplication in-process, on the display-test runner's X server and
// private session bus: a registration that fails ends the program with
// status 1 and the reason as a warning, and opens no window.
//
// The failure is real, not stubbed: an application that registered the same
// application id on the same session-bus connection holds the application's
// object path, so a second registration in the process fails even though
// MyApplication is non-unique.
#include "my_application.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Collects the warnings of the default log domain, where MyApplication logs.
class Warnings {
public:
    Warnings()
    {
        m_handler = g_log_set_handler(nullptr, G_LOG_LEVEL_WARNING, &Warnings::keep, this);
    }
    ~Warnings() { g_log_remove_handler(nullptr, m_handler); }
    Warnings(const Warnings&) = delete;
    Warnings& operator=(const Warnings&) = delete;

    const std::vector<std::string>& messages() const { return m_messages; }

private:
    static void keep(const gchar*, GLogLevelFlags, const gchar* message, gpointer self)
    {
        static_cast<Warnings*>(self)->m_messages.emplace_back(message);
    }

    guint m_handler = 0;
    std::vector<std::string> m_messages;
};

int runMyApplication()
{
    MyApplication* application = my_application_new();
    char program[] = "qel_app";
    char* argv[] = {program, nullptr};
    const int status = g_application_run(G_APPLICATION(application), 1, argv);
    g_object_unref(application);
    return status;
}

TEST(MyApplication, AFailedRegistrationEndsWithStatusOneAndTheReasonAndNoWindow)
{
    GApplication* holder = g_application_new(MY_APPLICATION_ID, G_APPLICATION_DEFAULT_FLAGS);
    GError* error = nullptr;
    ASSERT_TRUE(g_application_register(holder, nullptr, &error))
        << (error != nullptr ? error->message : "");

    const Warnings warnings;
    EXPECT_EQ(runMyApplication(), 1);

    ASSERT_EQ(warnings.messages().size(), 1u);
    const std::string& warning = warnings.messages().front();
    EXPECT_EQ(warning.rfind("Failed to register: ", 0), 0u) << warning;
    EXPECT_NE(warning.find("/com/quorel/qel_app"), std::string::npos)
        << "the bus's reason follows: " << warning;

    GList* toplevels = gtk_window_list_toplevels();
    EXPECT_EQ(g_list_length(toplevels), 0u) << "no window was opened";
    g_list_free(toplevels);

    g_object_unref(holder);
}

} // namespace
