// The renderer choice from QEL_RENDERER and the virtual-machine test, with
// a stand-in for the test that counts whether it ran; and what GDK is told
// of it before it starts.
#include "renderer_choice.h"

#include <glib.h>
#include <gtest/gtest.h>
#include <optional>
#include <string>

namespace {

using qel::launcher::choose_renderer;
using qel::launcher::prepare_renderer;
using qel::launcher::RendererChoice;

struct Case {
    const char* name;
    const char* setting; // nullptr: QEL_RENDERER not set
    bool virtual_machine;
    RendererChoice expected;
    // True exactly when the setting is neither "skia" nor "impeller", since only then is the
    // machine consulted.
    bool machine_tested;
};

// Capitals, a trailing space, the empty text and nullptr all fall through to the machine test, so
// the result then follows virtual_machine alone. For example, "SKIA" on a virtual machine switches
// off.
const Case kCases[] = {
    {"SkiaOnRealHardware", "skia", false, RendererChoice::SwitchOff, false},
    {"SkiaOnAVirtualMachine", "skia", true, RendererChoice::SwitchOff, false},
    {"ImpellerOnAVirtualMachine", "impeller", true, RendererChoice::KeepDefault, false},
    {"ImpellerOnRealHardware", "impeller", false, RendererChoice::KeepDefault, false},
    {"SkiaInCapitalsOnAVirtualMachine", "SKIA", true, RendererChoice::SwitchOff, true},
    {"SkiaInCapitalsOnRealHardware", "SKIA", false, RendererChoice::KeepDefault, true},
    {"SkiaWithASpaceOnRealHardware", "skia ", false, RendererChoice::KeepDefault, true},
    {"EmptyOnAVirtualMachine", "", true, RendererChoice::SwitchOff, true},
    {"EmptyOnRealHardware", "", false, RendererChoice::KeepDefault, true},
    {"UnsetOnAVirtualMachine", nullptr, true, RendererChoice::SwitchOff, true},
    {"UnsetOnRealHardware", nullptr, false, RendererChoice::KeepDefault, true},
};

class RendererChoiceTest : public testing::TestWithParam<Case> {};

TEST_P(RendererChoiceTest, Chooses)
{
    const Case& c = GetParam();
    // Counting the lambda's calls checks that choose_renderer runs the machine test only when
    // needed, and at most once.
    int tests = 0;
    const auto choice = choose_renderer(c.setting, [&] {
        ++tests;
        return c.virtual_machine;
    });
    EXPECT_EQ(choice, c.expected);
    EXPECT_EQ(tests, c.machine_tested ? 1 : 0);
}

// Each row's name becomes its test name, so every name must be a unique identifier.
INSTANTIATE_TEST_SUITE_P(Settings, RendererChoiceTest, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct GdkGlCase {
    const char* name;
    RendererChoice choice;
    const char* before; // nullptr: GDK_GL not set
    const char* after;
};

const GdkGlCase kGdkGlCases[] = {
    {"OffTellsGdkNoOpenGl", RendererChoice::SwitchOff, nullptr, "disable"},
    {"OffKeepsTheUsersSetting", RendererChoice::SwitchOff, "always", "always"},
    {"DefaultLeavesGdkAlone", RendererChoice::KeepDefault, nullptr, nullptr},
};

class PrepareRendererTest : public testing::TestWithParam<GdkGlCase> {
protected:
    // GDK_GL belongs to the whole process, so clearing it keeps one row's value from leaking into
    // the next test.
    void TearDown() override { g_unsetenv("GDK_GL"); }
};

TEST_P(PrepareRendererTest, TellsGdk)
{
    const GdkGlCase& c = GetParam();
    if (c.before != nullptr) {
        // TRUE overwrites any GDK_GL inherited from the environment, so each row starts from its
        // own value.
        g_setenv("GDK_GL", c.before, TRUE);
    } else {
        g_unsetenv("GDK_GL");
    }
    prepare_renderer(c.choice);
    const char* after = g_getenv("GDK_GL");
    // Comparing optionals tells an unset variable apart from one that holds text.
    EXPECT_EQ(after ? std::optional<std::string>(after) : std::nullopt,
              c.after ? std::optional<std::string>(c.after) : std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(Choices, PrepareRendererTest, testing::ValuesIn(kGdkGlCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
