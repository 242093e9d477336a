// The presets dialog in-process, on a real X server (run through the
// display-test runner): opened by the page over an AppState on a scripted
// engine, with the store's presets.json in a temporary folder. The tests act
// as the user does (choose an entry, type, press the buttons) and check what
// the dialog shows, what the AppState and the store's list hold, and what
// reached the file; some change the file behind the program's back, as
// another program would. The name and button rules are tables of their own.
#include "model/file_lock.h"
#include "model/presets_file.h"
#include "support/dialog_fixture.h"
#include "support/view_page_fixture.h"
#include "views/presets_dialog_rules.h"

#include <filesystem>
#include <fstream>
#include <gdk/gdkkeysyms.h>
#include <gtkmm/button.h>
#include <gtkmm/entry.h>
#include <gtkmm/radiobutton.h>
#include <gtkmm/scrolledwindow.h>
#include <optional>
#include <sstream>

namespace qel::ui::testing {
namespace {

namespace fs = std::filesystem;
using test::findNamed;

TEST(PresetsDialogRules, ReservedNames)
{
    for (const char* reserved : {"factory_defaults", "FACTORY_DEFAULTS", "  Factory_Defaults \t",
                                 "\u00a0factory_defaults\u2003"})
        EXPECT_TRUE(isReservedPresetName(reserved)) << reserved;
    for (const char* free : {"", "factory defaults", "factory_defaults2", "_factory_defaults",
                             "factory_default", "\xff factory_defaults"})
        EXPECT_FALSE(isReservedPresetName(free)) << free;
}

TEST(PresetsDialogRules, TrimmedNames)
{
    EXPECT_EQ(trimmedPresetName("  Stage \t"), "Stage");
    EXPECT_EQ(trimmedPresetName("\u2003Main stage\u00a0"), "Main stage");
    EXPECT_EQ(trimmedPresetName(" \t "), "");
    EXPECT_EQ(trimmedPresetName("Caf\u00e9"), "Caf\u00e9");
}

TEST(PresetsDialogRules, NamesAreShownWholeWithControlCharactersVisible)
{
    EXPECT_EQ(visiblePresetName("Stage A"), "Stage A");
    EXPECT_EQ(visiblePresetName(std::string("A\0B", 3)), "A\u2400B");
    EXPECT_EQ(visiblePresetName("line\nfeed\ttab\x7f"), "line\u240afeed\u2409tab\u2421");
    EXPECT_EQ(visiblePresetName("C1\u0085 caf\u00e9"), "C1\uFFFD caf\u00e9");
    EXPECT_EQ(visiblePresetName("bad\xff"), "bad\uFFFD");
}

TEST(PresetsDialogRules, WhichButtonsAct)
{
    struct Case {
        PresetSelection selection;
        const char* name;
        PresetActions actions;
    };
    const Case cases[] = {
        {kNewPreset, "", {.remove = false, .recall = false, .store = false}},
        {kNewPreset, "   ", {.remove = false, .recall = false, .store = false}},
        {kNewPreset, "Stage", {.remove = false, .recall = false, .store = true}},
        {kNewPreset, " FACTORY_defaults ", {.remove = false, .recall = false, .store = false}},
        {kBuiltInPreset, "factory_defaults", {.remove = false, .recall = true, .store = false}},
        {0, "Stage", {.remove = true, .recall = true, .store = true}},
        {0, "", {.remove = true, .recall = true, .store = false}},
        {3, "factory_defaults", {.remove = true, .recall = true, .store = false}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(presetActions(c.selection, c.name), c.actions)
            << "selection " << c.selection << ", name \"" << c.name << "\"";
    }
}

class PresetsDialogTest : public PageFixture {
public:
    // Opens the dialog from the page, as the toolbar's "Presets" does.
    Gtk::Window& open()
    {
        page().openPresets();
        Gtk::Window* dialog = nullptr;
        EXPECT_TRUE(test::runUntil([&] { return (dialog = test::shownWindow("Presets")); }));
        if (dialog == nullptr) throw std::runtime_error("no presets dialog");
        return *dialog;
    }

    static Gtk::Window* shown(const std::string& title) { return test::shownWindow(title); }

    static Gtk::Button& button(Gtk::Window& dialog, const std::string& name)
    {
        auto* found = findNamed<Gtk::Button>(dialog, name);
        if (found == nullptr) throw std::runtime_error("no button " + name);
        return *found;
    }

    static Gtk::Entry& field(Gtk::Window& dialog)
    {
        for (const char* name : {"New Preset Name", "Preset Name"}) {
            if (auto* found = findNamed<Gtk::Entry>(dialog, name)) return *found;
        }
        throw std::runtime_error("no name field");
    }

    // The entries of the list that have a row, top to bottom, by their
    // accessible names.
    static std::vector<std::string> entries(Gtk::Window& dialog)
    {
        std::vector<std::string> names;
        for (Gtk::RadioButton* entry : rows(dialog))
            names.push_back(test::accessibleName(*entry));
        return names;
    }

    static std::vector<Gtk::RadioButton*> rows(Gtk::Window& dialog)
    {
        std::vector<Gtk::RadioButton*> found;
        for (Gtk::Widget* widget : test::widgetsBelow(dialog)) {
            auto* entry = dynamic_cast<Gtk::RadioButton*>(widget);
            if (entry != nullptr && entry->get_visible()) found.push_back(entry);
        }
        return found;
    }

    // A store over a presets.json that `make` made, in a folder of its own,
    // for the page to show (before showPage).
    void useStoreWhere(const std::function<void(const fs::path& file)>& make)
    {
        char pattern[] = "/tmp/qel-presets-XXXXXX";
        m_folder = mkdtemp(pattern);
        make(m_folder / "presets.json");
        m_store = test::await(PresetStore::openIn(m_folder));
        presets = m_store.get();
    }

    void useStoreOver(const std::string& text)
    {
        useStoreWhere([&](const fs::path& file) { writeFile(file, text); });
    }

    void TearDown() override
    {
        PageFixture::TearDown();
        m_store.reset();
        if (!m_folder.empty()) fs::remove_all(m_folder);
    }

    static void writeFile(const fs::path& path, const std::string& text)
    {
        std::ofstream(path, std::ios::binary) << text;
    }

    // Presets with these names and empty settings, as a file's text.
    static std::string fileWith(const std::vector<std::string>& names)
    {
        std::vector<Preset> list;
        for (const std::string& name : names)
            list.push_back({name, PresetSettings()});
        return encodePresetsFile(list, std::chrono::system_clock::now());
    }

    // The page over a store of `count` presets, "Preset 0" and on, and the
    // dialog opened over it.
    Gtk::Window& openOverNumbered(int count)
    {
        std::vector<std::string> names;
        for (int index = 0; index < count; ++index)
            names.push_back("Preset " + std::to_string(index));
        useStoreOver(fileWith(names));
        showPage({unitInfo("A", "Stage")});
        return open();
    }

    void add(const std::string& name, const char* settings = "{}")
    {
        const PresetSaveReport report =
            test::await(presets->add({name, PresetSettings(Json::parse(settings))}));
        ASSERT_FALSE(report.failure);
    }

    static std::string chosen(Gtk::Window& dialog)
    {
        for (Gtk::Widget* widget : test::widgetsBelow(dialog)) {
            auto* entry = dynamic_cast<Gtk::RadioButton*>(widget);
            if (entry != nullptr && entry->get_active()) return test::accessibleName(*entry);
        }
        return {};
    }

    static void choose(Gtk::Window& dialog, const std::string& entry)
    {
        auto* found = findNamed<Gtk::RadioButton>(dialog, entry);
        ASSERT_NE(found, nullptr) << entry;
        found->clicked();
    }

    // Delete, Recall and Store: which of them react.
    static PresetActions enabled(Gtk::Window& dialog)
    {
        return {button(dialog, "Delete").get_sensitive(), button(dialog, "Recall").get_sensitive(),
                button(dialog, "Store").get_sensitive()};
    }

    static void type(Gtk::Window& dialog, const std::string& text)
    {
        field(dialog).set_text("");
        int position = 0;
        field(dialog).insert_text(text, -1, position);
    }

    std::string fileText() const
    {
        std::ifstream in(presets->path(), std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    std::vector<Preset> filePresets() const { return decodePresetsFile(fileText()).presets; }

    // Waits until the file holds presets with these names, in this order.
    void waitForFile(const std::vector<std::string>& names)
    {
        const bool held = test::runUntil([&] {
            std::vector<std::string> inFile;
            for (const Preset& preset : filePresets())
                inFile.push_back(preset.name);
            return fs::exists(presets->path()) && inFile == names;
        });
        EXPECT_TRUE(held) << "presets.json:\n" << fileText();
    }

    // The snack bar is a label of the main window, below the page.
    bool snackSays(const std::string& text) { return showsLabel(text); }

    static bool showsIn(Gtk::Window& dialog, const std::string& text)
    {
        Gtk::Label* label = test::findLabel(dialog, text);
        return label != nullptr && test::isShown(*label);
    }

    // The notice about the presets file; empty when none shows.
    static std::string notice(Gtk::Window& dialog)
    {
        auto* label = dynamic_cast<Gtk::Label*>(test::findWithClass(dialog, "presets-notice"));
        return label != nullptr && test::isShown(*label) ? label->get_text().raw() : "";
    }

private:
    fs::path m_folder;
    std::unique_ptr<PresetStore> m_store;
};

TEST_F(PresetsDialogTest, OpensWithNewPresetChosenAndNothingToAct)
{
    showPage({unitInfo("A", "Stage")});
    Gtk::Window& dialog = open();
    EXPECT_EQ(test::accessibleRole(dialog), ATK_ROLE_DIALOG);
    EXPECT_TRUE(dialog.get_modal());
    EXPECT_EQ(dialog.get_transient_for(), window.get());
    EXPECT_EQ(entries(dialog), (std::vector<std::string>{"factory_defaults", "New Preset"}));
    EXPECT_EQ(chosen(dialog), "New Preset");
    auto* name = findNamed<Gtk::Entry>(dialog, "New Preset Name");
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->get_text(), "");
    EXPECT_TRUE(name->is_focus());
    EXPECT_TRUE(name->get_sensitive());
    EXPECT_EQ(enabled(dialog), (PresetActions{false, false, false}));

    const std::vector<std::string> labels = test::shownLabels(dialog);
    for (const std::string& text :
         {std::string("Presets"), std::string("factory_defaults"),
          std::string("Built in, cannot be changed"), std::string("New Preset Name"),
          std::string("0/32"), "Stored in " + presets->path()}) {
        EXPECT_NE(std::find(labels.begin(), labels.end(), text), labels.end()) << text;
    }
    EXPECT_FALSE(showsIn(dialog, "This name is reserved for the built-in preset"));
    EXPECT_TRUE(test::hasClass(button(dialog, "Store"), "primary"));
    EXPECT_TRUE(test::hasClass(button(dialog, "Delete"), "text"));
    EXPECT_TRUE(test::hasClass(button(dialog, "Recall"), "text"));

    // The ×: closes with no effect.
    const EditedSettings before = state->edited();
    button(dialog, "Close").clicked();
    EXPECT_TRUE(test::runUntil([] { return shown("Presets") == nullptr; }));
    EXPECT_EQ(state->edited(), before);
    EXPECT_TRUE(presets->presets().empty());
    EXPECT_FALSE(fs::exists(presets->path()));
}

TEST_F(PresetsDialogTest, TheBuiltInEntryRecallsTheFactoryDefaultsAndKeepsTheCharge)
{
    showPage({unitInfo("A", "Stage")});
    state->setCharge("FAST");
    Gtk::Window& dialog = open();
    type(dialog, "typed");
    choose(dialog, "factory_defaults");
    EXPECT_EQ(field(dialog).get_text(), "factory_defaults");
    EXPECT_FALSE(field(dialog).get_sensitive());
    EXPECT_NE(findNamed<Gtk::Entry>(dialog, "New Preset Name"), nullptr);
    EXPECT_FALSE(showsIn(dialog, "This name is reserved for the built-in preset"));
    EXPECT_EQ(enabled(dialog), (PresetActions{false, true, false}));

    button(dialog, "Recall").clicked();
    EXPECT_TRUE(test::runUntil([] { return shown("Presets") == nullptr; }));
    EXPECT_EQ(shown("Preset partly loaded"), nullptr);
    const EditedSettings defaults = EditedSettings::fromBridge(factoryDefaults(), true);
    EXPECT_EQ(state->edited().delayMs, defaults.delayMs);
    EXPECT_EQ(state->edited().rfMode, defaults.rfMode);
    EXPECT_EQ(state->edited().channels, defaults.channels);
    EXPECT_EQ(state->edited().charge, "FAST");
    EXPECT_TRUE(state->edited().chargeEdited);
    EXPECT_TRUE(state->hasUnsavedChanges());
}

TEST_F(PresetsDialogTest, AReservedNameShowsTheErrorAndCannotBeStored)
{
    showPage({unitInfo("A", "Stage")});
    Gtk::Window& dialog = open();
    for (const char* reserved : {"factory_defaults", "FACTORY_DEFAULTS", "  Factory_Defaults  "}) {
        SCOPED_TRACE(reserved);
        type(dialog, reserved);
        EXPECT_TRUE(showsIn(dialog, "This name is reserved for the built-in preset"));
        EXPECT_TRUE(test::hasClass(field(dialog), "field-error"));
        EXPECT_FALSE(button(dialog, "Store").get_sensitive());
        field(dialog).activate(); // the Enter key stores nothing either
        EXPECT_TRUE(presets->presets().empty());
    }
    type(dialog, "factory_defaults 2");
    EXPECT_FALSE(showsIn(dialog, "This name is reserved for the built-in preset"));
    EXPECT_FALSE(test::hasClass(field(dialog), "field-error"));
    EXPECT_TRUE(button(dialog, "Store").get_sensitive());
}

TEST_F(PresetsDialogTest, TheNameTakesAtMost32CharactersAndCountsThem)
{
    showPage({unitInfo("A", "Stage")});
    Gtk::Window& dialog = open();
    type(dialog, "Caf\u00e9");
    EXPECT_TRUE(showsIn(dialog, "4/32"));
    type(dialog, std::string(40, 'x'));
    EXPECT_EQ(field(dialog).get_text(), std::string(32, 'x'));
    EXPECT_TRUE(showsIn(dialog, "32/32"));
}

TEST_F(PresetsDialogTest, StoringAddsAboveNewPresetSelectsItAndAnnouncesIt)
{
    showPage({unitInfo("A", "Stage")});
    state->edit([](EditedSettings& edited) { edited.delayMs = 250; });
    Gtk::Window& dialog = open();
    type(dialog, "  Main stage ");
    button(dialog, "Store").clicked();

    EXPECT_EQ(entries(dialog),
              (std::vector<std::string>{"factory_defaults", "Main stage", "New Preset"}));
    EXPECT_EQ(chosen(dialog), "Main stage");
    EXPECT_EQ(field(dialog).get_text(), "Main stage");
    EXPECT_NE(findNamed<Gtk::Entry>(dialog, "Preset Name"), nullptr);
    EXPECT_TRUE(showsIn(dialog, "Preset Name"));
    EXPECT_EQ(enabled(dialog), (PresetActions{true, true, true}));
    EXPECT_EQ(shown("Presets"), &dialog) << "the dialog stays open";
    waitForFile({"Main stage"});
    EXPECT_TRUE(test::runUntil([&] { return snackSays("Saved preset \"Main stage\""); }));
    EXPECT_EQ(filePresets()[0].settings.toJson(), state->edited().toJson());
    EXPECT_EQ(filePresets()[0].settings.toJson()["delayMs"], 250);

    // With the preset chosen, Store overwrites it in place, its name too.
    state->edit([](EditedSettings& edited) { edited.delayMs = 7; });
    type(dialog, "Stage");
    button(dialog, "Store").clicked();
    EXPECT_EQ(entries(dialog),
              (std::vector<std::string>{"factory_defaults", "Stage", "New Preset"}));
    waitForFile({"Stage"});
    EXPECT_EQ(filePresets()[0].settings.toJson()["delayMs"], 7);
    EXPECT_TRUE(test::runUntil([&] { return snackSays("Saved preset \"Stage\""); }));

    // The same name again under "New Preset" is a second preset; the Enter
    // key in the field stores as the button does.
    choose(dialog, "New Preset");
    EXPECT_EQ(field(dialog).get_text(), "");
    type(dialog, "Stage");
    field(dialog).activate();
    EXPECT_EQ(entries(dialog),
              (std::vector<std::string>{"factory_defaults", "Stage", "Stage", "New Preset"}));
    waitForFile({"Stage", "Stage"});

    // Choosing a stored preset fills in its name.
    choose(dialog, "factory_defaults");
    auto* first = findNamed<Gtk::RadioButton>(dialog, "Stage");
    ASSERT_NE(first, nullptr);
    first->clicked();
    EXPECT_EQ(field(dialog).get_text(), "Stage");
    EXPECT_TRUE(field(dialog).get_sensitive());
}

TEST_F(PresetsDialogTest, DeleteAsksFirstAndThenRemovesThePreset)
{
    showPage({unitInfo("A", "Stage")});
    add("Stage");
    add("Foyer");
    Gtk::Window& dialog = open();
    EXPECT_EQ(entries(dialog),
              (std::vector<std::string>{"factory_defaults", "Stage", "Foyer", "New Preset"}));
    choose(dialog, "Foyer");
    EXPECT_EQ(enabled(dialog), (PresetActions{true, true, true}));

    button(dialog, "Delete").clicked();
    Gtk::Window* question = shown("Delete preset");
    ASSERT_NE(question, nullptr);
    EXPECT_EQ(test::accessibleRole(*question), ATK_ROLE_ALERT);
    EXPECT_EQ(question->get_transient_for(), &dialog);
    EXPECT_NE(test::findLabel(*question, "Delete \"Foyer\"?"), nullptr);
    answer("Delete preset", "Cancel");
    EXPECT_EQ(entries(dialog).size(), 4u);
    EXPECT_EQ(chosen(dialog), "Foyer");

    button(dialog, "Delete").clicked();
    answer("Delete preset", "Continue");
    EXPECT_EQ(entries(dialog),
              (std::vector<std::string>{"factory_defaults", "Stage", "New Preset"}));
    EXPECT_EQ(chosen(dialog), "New Preset");
    EXPECT_EQ(field(dialog).get_text(), "");
    EXPECT_EQ(enabled(dialog), (PresetActions{false, false, false}));
    waitForFile({"Stage"});
    EXPECT_FALSE(showsLabel("Saved preset \"Foyer\""));
    EXPECT_EQ(shown("Presets"), &dialog);
}

// The Delete button that had the focus is disabled after a delete: the
// focus goes to the entry that took the deleted one's place, while "New
// Preset" is chosen, once the question has been freed (for screen readers'
// sake). In a long list that entry stays in view, and keeps the focus, when
// the list shrinks and its rows move; the keys go on from it.
TEST_F(PresetsDialogTest, AfterADeleteTheFocusIsOnTheEntryInTheDeletedOnesPlace)
{
    Gtk::Window& dialog = openOverNumbered(40);
    ASSERT_TRUE(test::runUntil([&] { return dialog.get_mapped() && !entries(dialog).empty(); }));
    findNamed<Gtk::RadioButton>(dialog, "New Preset")->grab_focus();
    for (int up = 0; up < 20; ++up)
        test::pressKey(dialog, GDK_KEY_Up);
    ASSERT_EQ(chosen(dialog), "Preset 20");
    const auto focused = [&] {
        auto* entry = dynamic_cast<Gtk::RadioButton*>(dialog.get_focus());
        return entry != nullptr && test::isShown(*entry) ? test::accessibleName(*entry) : "";
    };
    const Glib::RefPtr<Gtk::Adjustment> view =
        dynamic_cast<Gtk::ScrolledWindow*>(
            rows(dialog).front()->get_ancestor(GTK_TYPE_SCROLLED_WINDOW))
            ->get_vadjustment();
    const double heightBefore = view->get_upper();
    // A click gives the button the focus.
    const auto clickDelete = [&] {
        button(dialog, "Delete").grab_focus();
        button(dialog, "Delete").clicked();
    };

    clickDelete();
    answer("Delete preset", "Continue");
    // "New Preset" is chosen (out of view).
    EXPECT_EQ(enabled(dialog), (PresetActions{false, false, false}));
    EXPECT_TRUE(test::runUntil([&] { return focused() == "Preset 21"; })) << focused();
    // The list takes its new height at a later frame, and the save comes
    // back: neither moves the focus.
    EXPECT_TRUE(test::runUntil([&] { return view->get_upper() < heightBefore; }));
    EXPECT_TRUE(test::runUntil([&] { return filePresets().size() == 39; }));
    test::runPending();
    EXPECT_EQ(focused(), "Preset 21");
    test::pressKey(dialog, GDK_KEY_Up);
    EXPECT_EQ(chosen(dialog), "Preset 19");
    EXPECT_EQ(focused(), "Preset 19");

    // The last preset deleted: "New Preset", in its place, has the focus.
    test::pressKey(dialog, GDK_KEY_End);
    test::pressKey(dialog, GDK_KEY_Up);
    ASSERT_EQ(chosen(dialog), "Preset 39");
    clickDelete();
    answer("Delete preset", "Continue");
    EXPECT_TRUE(test::runUntil([&] { return focused() == "New Preset"; })) << focused();
}

// The focus goes to the list only once the main loop has freed the
// question; a dialog closed before then is left alone.
TEST_F(PresetsDialogTest, ADialogClosedRightAfterADeleteIsLeftAlone)
{
    showPage({unitInfo("A", "Stage")});
    add("Stage");
    Gtk::Window& dialog = open();
    choose(dialog, "Stage");
    button(dialog, "Delete").clicked();
    answer("Delete preset", "Continue");
    button(dialog, "Close").clicked();
    EXPECT_TRUE(test::runUntil([] { return shown("Presets") == nullptr; }));
    test::runPending();
    waitForFile({});
}

TEST_F(PresetsDialogTest, RecallClosesTheDialogAndThenNamesTheUnusableValues)
{
    showPage({unitInfo("A", "Stage")});
    add("Odd", R"({"delayMs": "slow", "led": "OFF", "gainBoost": 3})");
    add("Fine", R"({"delayMs": 30})");
    Gtk::Window& dialog = open();
    choose(dialog, "Odd");
    button(dialog, "Recall").clicked();
    EXPECT_TRUE(test::runUntil([] { return shown("Presets") == nullptr; }));
    ASSERT_TRUE(test::runUntil([] { return shown("Preset partly loaded") != nullptr; }));
    Gtk::Window& message = *shown("Preset partly loaded");
    EXPECT_EQ(test::accessibleRole(message), ATK_ROLE_ALERT);
    EXPECT_NE(test::findLabel(message, "These values were not usable: delayMs, gainBoost"),
              nullptr);
    EXPECT_EQ(state->edited().led, "OFF");
    EXPECT_EQ(state->edited().delayMs, 120) << "a value of the wrong type changes nothing";
    answer("Preset partly loaded", "OK");

    Gtk::Window& again = open();
    EXPECT_EQ(chosen(again), "New Preset") << "each opening starts afresh";
    choose(again, "Fine");
    button(again, "Recall").clicked();
    EXPECT_TRUE(test::runUntil([] { return shown("Presets") == nullptr; }));
    test::runPending();
    EXPECT_EQ(shown("Preset partly loaded"), nullptr);
    EXPECT_EQ(state->edited().delayMs, 30);
}

// A folder where presets.json goes: named as such when the dialog opens and
// when a store fails; the dialog stays usable, the list keeps the change,
// and once the way is clear the next store writes it.
TEST_F(PresetsDialogTest, AFolderInPlaceOfTheFileIsNamedAndTheChangeKept)
{
    showPage({unitInfo("A", "Stage")});
    add("Old");
    const std::string before = fileText();
    const fs::path file = presets->path();
    const fs::path aside = file.string() + ".aside";
    fs::rename(file, aside);
    fs::create_directory(file);

    Gtk::Window& dialog = open();
    type(dialog, "New");
    button(dialog, "Store").clicked();
    ASSERT_TRUE(test::runUntil([] { return shown("Preset not saved") != nullptr; }));
    Gtk::Window& message = *shown("Preset not saved");
    EXPECT_EQ(test::accessibleRole(message), ATK_ROLE_ALERT);
    EXPECT_EQ(message.get_transient_for(), &dialog);
    EXPECT_NE(test::findLabel(message, file.string() +
                                           " is a folder, not a file: move or rename it, then "
                                           "try again."),
              nullptr);
    EXPECT_FALSE(showsLabel("Saved preset \"New\""));
    EXPECT_EQ(presets->presets().size(), 2u) << "the list keeps the change";
    answer("Preset not saved", "OK");

    // The dialog is still there and usable: once the way is clear, the next
    // store writes both.
    EXPECT_EQ(shown("Presets"), &dialog);
    EXPECT_EQ(entries(dialog),
              (std::vector<std::string>{"factory_defaults", "Old", "New", "New Preset"}));
    fs::remove(file);
    fs::rename(aside, file);
    EXPECT_EQ(fileText(), before);
    button(dialog, "Store").clicked();
    waitForFile({"Old", "New"});
    EXPECT_TRUE(test::runUntil([&] { return snackSays("Saved preset \"New\""); }));
}

TEST_F(PresetsDialogTest, AFolderInPlaceOfTheFileIsNamedWhenTheDialogOpens)
{
    useStoreWhere([](const fs::path& file) { fs::create_directory(file); });
    showPage({unitInfo("A", "Stage")});
    Gtk::Window& dialog = open();
    EXPECT_EQ(notice(dialog), "The presets file is a folder, not a file, so no presets were "
                              "loaded. Move or rename it to store presets.");
    EXPECT_EQ(entries(dialog), (std::vector<std::string>{"factory_defaults", "New Preset"}));
}

// A file that cannot be parsed is named as soon as the dialog opens, with
// the backup that will keep it; the first store keeps it there.
TEST_F(PresetsDialogTest, AFileThatCannotBeReadAsPresetsIsNamedBeforeAnythingIsStored)
{
    const std::string broken = R"({"presets": [{"name": "Mine", "qel": {}} {"name": "B"}]})";
    useStoreOver(broken);
    const std::string backup = presets->path() + ".bak";
    showPage({unitInfo("A", "Stage")});
    Gtk::Window& dialog = open();
    EXPECT_EQ(notice(dialog), "The presets file is not valid JSON (at byte 41), so no presets "
                              "were loaded. The file will be kept as it is, as " +
                                  backup + ", when a preset is next stored or deleted.");
    type(dialog, "New");
    button(dialog, "Store").clicked();
    waitForFile({"New"});
    EXPECT_TRUE(test::runUntil([&] {
        return notice(dialog) == "The earlier presets file was kept as " + backup + ".";
    })) << notice(dialog);
    std::ifstream kept(backup, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), broken);
}

// Another program (or another instance) saved presets meanwhile: a store
// keeps them, the dialog says so and lists them, and the chosen preset is
// found again where it now stands.
TEST_F(PresetsDialogTest, PresetsStoredElsewhereAreKeptAndShown)
{
    showPage({unitInfo("A", "Stage")});
    add("Stage");
    Gtk::Window& dialog = open();
    EXPECT_EQ(notice(dialog), "");
    writeFile(presets->path(), fileWith({"Stage", "Foyer"}));
    type(dialog, "New");
    button(dialog, "Store").clicked();
    waitForFile({"Stage", "Foyer", "New"});
    EXPECT_TRUE(test::runUntil([&] {
        return entries(dialog) ==
               std::vector<std::string>{"factory_defaults", "Stage", "Foyer", "New", "New Preset"};
    }));
    EXPECT_EQ(chosen(dialog), "New");
    EXPECT_EQ(notice(dialog),
              "Presets from elsewhere were loaded: another program had changed the presets file.");
    EXPECT_TRUE(test::runUntil([&] { return snackSays("Saved preset \"New\""); }));

    // "Stage" chosen, then moved by another program: storing replaces it
    // where it now is, and it stays chosen.
    choose(dialog, "Stage");
    writeFile(presets->path(), fileWith({"Elsewhere", "Stage", "Foyer", "New"}));
    state->edit([](EditedSettings& edited) { edited.delayMs = 33; });
    button(dialog, "Store").clicked();
    EXPECT_TRUE(test::runUntil([&] {
        const std::vector<Preset> inFile = filePresets();
        return inFile.size() == 4 && inFile[1].settings.toJson().value("delayMs", 0) == 33;
    })) << fileText();
    EXPECT_TRUE(test::runUntil([&] { return entries(dialog).size() == 6; }));
    EXPECT_EQ(chosen(dialog), "Stage");
    EXPECT_EQ(field(dialog).get_text(), "Stage");
    EXPECT_EQ(enabled(dialog), (PresetActions{true, true, true}));
}

// The file removed by another program took its presets along: the next
// store writes only what was stored since, and the dialog says that the
// file had been removed (not that presets from elsewhere were loaded).
TEST_F(PresetsDialogTest, AFileRemovedElsewhereIsToldAsSuch)
{
    showPage({unitInfo("A", "Stage")});
    add("Stage");
    Gtk::Window& dialog = open();
    fs::remove(presets->path());
    type(dialog, "New");
    button(dialog, "Store").clicked();
    waitForFile({"New"});
    EXPECT_TRUE(test::runUntil([&] {
        return entries(dialog) == std::vector<std::string>{"factory_defaults", "New", "New Preset"};
    }));
    EXPECT_EQ(notice(dialog), "The presets file had been removed by another program, with the "
                              "presets it held: it now holds only the presets stored since.");
}

// A name holding a NUL or a line feed shows whole, the control characters
// as symbols, in the list and in the field; storing over the preset keeps
// the name exactly.
TEST_F(PresetsDialogTest, ANameWithControlCharactersIsShownWholeAndKeptExactly)
{
    useStoreOver(R"({"presets": [{"name": "A\u0000B\nC", "qel": {}}]})");
    showPage({unitInfo("A", "Stage")});
    Gtk::Window& dialog = open();
    const std::string shownName = "A\u2400B\u240aC";
    EXPECT_EQ(entries(dialog),
              (std::vector<std::string>{"factory_defaults", shownName, "New Preset"}));
    EXPECT_TRUE(showsIn(dialog, shownName));
    choose(dialog, shownName);
    EXPECT_EQ(field(dialog).get_text(), shownName);
    state->edit([](EditedSettings& edited) { edited.delayMs = 44; });
    button(dialog, "Store").clicked();
    ASSERT_TRUE(test::runUntil([&] {
        const std::vector<Preset> inFile = filePresets();
        return inFile.size() == 1 && inFile[0].settings.toJson().value("delayMs", 0) == 44;
    }));
    EXPECT_EQ(filePresets()[0].name, std::string("A\0B\nC", 5));
}

// Over thousands of presets the list makes rows only for what is on
// screen, and the keys move the choice through all of them.
TEST_F(PresetsDialogTest, ALongListMakesRowsOnlyForWhatIsOnScreen)
{
    Gtk::Window& dialog = openOverNumbered(3000);
    ASSERT_TRUE(test::runUntil([&] {
        const std::vector<std::string> shownRows = entries(dialog);
        return !shownRows.empty() && shownRows.back() == "New Preset" &&
               shownRows[shownRows.size() - 2] == "Preset 2999";
    })) << "the chosen entry, at the end, is in view";
    const std::size_t made = test::widgetsBelow(dialog).size();
    EXPECT_LT(rows(dialog).size(), 20u);

    // The keys go to the row that has the focus.
    const auto press = [&](guint key) {
        Gtk::RadioButton* focused = nullptr;
        for (Gtk::RadioButton* row : rows(dialog)) {
            if (row->get_active()) focused = row;
        }
        ASSERT_NE(focused, nullptr);
        GdkEvent* event = gdk_event_new(GDK_KEY_PRESS);
        event->key.window = GDK_WINDOW(g_object_ref(focused->get_window()->gobj()));
        event->key.keyval = key;
        gtk_widget_event(GTK_WIDGET(focused->gobj()), event);
        gdk_event_free(event);
        test::runPending();
    };
    press(GDK_KEY_Up);
    EXPECT_EQ(chosen(dialog), "Preset 2999");
    EXPECT_EQ(field(dialog).get_text(), "Preset 2999");
    press(GDK_KEY_Home);
    EXPECT_EQ(chosen(dialog), "factory_defaults");
    EXPECT_EQ(entries(dialog)[1], "Preset 0");
    press(GDK_KEY_Down);
    press(GDK_KEY_Down);
    EXPECT_EQ(chosen(dialog), "Preset 1");
    press(GDK_KEY_End);
    EXPECT_EQ(chosen(dialog), "New Preset");

    // Scrolled to the middle, the rows show the presets there, in order.
    auto* scroller = dynamic_cast<Gtk::ScrolledWindow*>(
        rows(dialog).front()->get_ancestor(GTK_TYPE_SCROLLED_WINDOW));
    ASSERT_NE(scroller, nullptr);
    scroller->get_vadjustment()->set_value(scroller->get_vadjustment()->get_upper() / 2);
    test::runPending();
    const std::vector<std::string> middle = entries(dialog);
    ASSERT_GE(middle.size(), 2u);
    const int first = std::stoi(middle.front().substr(7));
    EXPECT_NEAR(first, 1500, 20);
    for (std::size_t row = 0; row < middle.size(); ++row)
        EXPECT_EQ(middle[row], "Preset " + std::to_string(first + static_cast<int>(row)));
    EXPECT_EQ(chosen(dialog), "") << "the chosen entry is not on screen";
    EXPECT_LE(test::widgetsBelow(dialog).size(), made + 4) << "rows are reused, not made";
}

TEST_F(PresetsDialogTest, AFileWhereTheFolderGoesIsReportedAndKeptAsItIs)
{
    showPage({unitInfo("A", "Stage")});
    const std::string folder = fs::path(presets->path()).parent_path();
    fs::remove_all(folder);
    {
        std::ofstream(folder) << "not a folder";
    }
    Gtk::Window& dialog = open();
    type(dialog, "Stage");
    button(dialog, "Store").clicked();
    ASSERT_TRUE(test::runUntil([] { return shown("Preset not saved") != nullptr; }));
    EXPECT_NE(test::findLabel(*shown("Preset not saved"),
                              "Could not write " + folder + ": Not a directory"),
              nullptr);
    answer("Preset not saved", "OK");
    std::ifstream in(folder);
    std::string kept;
    std::getline(in, kept);
    EXPECT_EQ(kept, "not a folder");
    EXPECT_EQ(shown("Presets"), &dialog);
    fs::remove(folder);
    fs::create_directory(folder); // for the fixture's clean-up
}

TEST_F(PresetsDialogTest, ALongListScrollsInsideTheDialogAndKeepsTheChoiceInView)
{
    Gtk::Window& dialog = openOverNumbered(40);
    auto* scroller =
        dynamic_cast<Gtk::ScrolledWindow*>(findNamed<Gtk::RadioButton>(dialog, "factory_defaults")
                                               ->get_ancestor(GTK_TYPE_SCROLLED_WINDOW));
    ASSERT_NE(scroller, nullptr);
    const Glib::RefPtr<Gtk::Adjustment> view = scroller->get_vadjustment();
    // Whether the whole entry lies within the part of the list on screen.
    const auto inView = [&](const std::string& name) {
        const Gtk::Allocation place = findNamed<Gtk::RadioButton>(dialog, name)->get_allocation();
        return place.get_height() > 1 && place.get_y() >= view->get_value() &&
               place.get_y() + place.get_height() <= view->get_value() + view->get_page_size();
    };
    ASSERT_TRUE(test::runUntil([&] { return dialog.get_mapped() && inView("New Preset"); }))
        << "the chosen entry, at the end of the list, is in view";
    EXPECT_LT(dialog.get_allocated_height(), 700);
    EXPECT_GT(view->get_upper(), view->get_page_size());
    EXPECT_FALSE(inView("factory_defaults"));

    type(dialog, "Latest");
    button(dialog, "Store").clicked();
    EXPECT_TRUE(test::runUntil([&] { return inView("Latest"); }));

    // The user scrolls back up; nothing pulls the list back. The rows take
    // their places at the next frame.
    view->set_value(0);
    EXPECT_TRUE(test::runUntil([&] { return inView("factory_defaults"); }));
    test::runPending();
    EXPECT_TRUE(inView("factory_defaults"));
    button(dialog, "Close").clicked();
}

TEST_F(PresetsDialogTest, ASaveThatComesBackAfterTheDialogWasClosedTouchesNothingOfIt)
{
    showPage({unitInfo("A", "Stage")});
    // Another instance's save holds the file: this one waits until the
    // dialog is long gone.
    std::optional<ExclusiveFileLock> elsewhere(std::in_place, presets->path() + ".lock",
                                               presets->path());
    Gtk::Window& dialog = open();
    type(dialog, "Stage");
    button(dialog, "Store").clicked();
    button(dialog, "Close").clicked();
    EXPECT_TRUE(test::runUntil([] { return shown("Presets") == nullptr; }));
    test::runPending();

    // The store tells of the change at once, and again when its save is back.
    int changes = 0;
    const Subscription counting = presets->onChange([&] { ++changes; });
    elsewhere.reset();
    EXPECT_TRUE(test::runUntil([&] { return changes == 1; }));
    EXPECT_EQ(filePresets().size(), 1u);
    EXPECT_FALSE(snackSays("Saved preset \"Stage\""));
}

TEST_F(PresetsDialogTest, ThePageGoingClosesTheDialog)
{
    showPage({unitInfo("A", "Stage")});
    open();
    window.reset();
    EXPECT_TRUE(test::runUntil([] { return shown("Presets") == nullptr; }));
}

} // namespace
} // namespace qel::ui::testing
