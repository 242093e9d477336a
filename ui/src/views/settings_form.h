// SettingsForm: the general settings of the edited settings, below the
// channel table, as a grid of SettingRows (FormGrid), each compared with
// the same setting of the reference settings (the current unit's, or the
// factory defaults). In order: "Voice Prompts", "Boot Announce", "Gain
// Boost", "Delay (ms)", "Headphone Mode", "LED", "Charge" (developer mode
// only), "Squelch", "A/B Button", "* Button", "RF Mode" (only when the
// engine offers it), "Compander", "Battery Type", "Encryption (hex)",
// "Bass Boost". Drop-downs offer the labels of the engine's
// setting_options (the squelch its own three), two settings are switches,
// and the delay and the encryption code are typed in inline fields whose
// invalid input is recorded with AppState::setFieldError ("Delay",
// "Encryption"), so that a write is refused until it is fixed.
//
// A view of the AppState: refresh() re-reads it (and the engine's options)
// and updates every row in place; the rows show no values before the first
// refresh. The rows are made once, with the form:
// which of them exist depends only on developer mode and on the engine's
// RF mode feature, and neither changes while the page lives. Its intents
// are AppState::edit, AppState::setCharge and AppState::setFieldError.
// Main thread only.
#pragma once

#include "model/edited_settings.h"
#include "views/form_grid.h"
#include "wire/records.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qel::ui {

class AppState;
class Engine;
class SettingRow;

class SettingsForm : public FormGrid {
public:
    // The state and the engine outlive the form.
    SettingsForm(AppState& state, Engine& engine, bool developerMode);
    ~SettingsForm() override;

    void refresh();

    // The row with this key ("setting-" and the label); null when there is
    // none.
    SettingRow* row(const std::string& key);

private:
    // What the rows show, read once per refresh.
    struct Sources {
        const AppState& state;
        const wire::QelSettings& reference;
        const wire::SettingOptions& options;
    };

    // A drop-down's value, the unit's value and the labels offered.
    struct ChoiceValues {
        const std::string& value;
        const std::string& reference;
        const std::vector<std::string>& options;
    };

    struct Setting {
        std::unique_ptr<SettingRow> row;
        std::unique_ptr<Gtk::Widget> field; // destroyed before its row
        std::function<void(const Sources&)> show;
    };

    using EditedText = std::string EditedSettings::*;
    using UnitText = std::string wire::QelSettings::*;
    using OptionList = std::vector<std::string> wire::SettingOptions::*;

    void addChoice(const std::string& label, EditedText edited, UnitText reference,
                   OptionList options);
    void addChoiceRow(const std::string& label, std::function<ChoiceValues(const Sources&)> values,
                      std::function<void(const std::string& label)> choose);
    void addSwitch(const std::string& label, bool EditedSettings::*edited,
                   bool wire::QelSettings::*reference);
    void addDelay();
    void addEncryption();
    // The error handler of a typed field: its errors go to the state under
    // `field` ("Delay").
    std::function<void(const std::optional<std::string>&)> fieldErrors(const char* field);
    void addRow(const std::string& label, std::unique_ptr<Gtk::Widget> field,
                std::function<void(const Sources&)> show);

    AppState& m_state;
    Engine& m_engine;
    std::vector<Setting> m_settings; // in the order of the rows
};

} // namespace qel::ui
