// Main thread only.
#include "views/settings_form.h"

#include "engine/engine.h"
#include "model/app_state.h"
#include "views/check_field.h"
#include "views/choice_field.h"
#include "views/hex_field.h"
#include "views/integer_field.h"
#include "views/setting_row.h"

namespace qel::ui {
namespace {

// The engine's squelch list is not the one offered: these three are.
const std::vector<std::string> kSquelchLabels{"LOW", "MED", "HIGH"};

// Bounds handed to the delay field, in the milliseconds its label names; the field enforces them,
// and its invalid input goes to the state under "Delay".
constexpr std::int64_t kDelayMinimum = 0;
constexpr std::int64_t kDelayMaximum = 400;

} // namespace

// Rows are appended in the order of these calls, so this order is both the on-screen order and the
// order of m_settings. developerMode and rfModeEnabled are read only here, so no row is added or
// removed later.
SettingsForm::SettingsForm(AppState& state, Engine& engine, bool developerMode)
    : m_state(state), m_engine(engine)
{
    get_style_context()->add_class("settings-form");
    // Each addChoice names the same setting three times: the edited text to show and change, the
    // unit's text to compare with, and the engine's list of labels to offer.
    addChoice("Voice Prompts", &EditedSettings::voicePromptsEnable,
              &wire::QelSettings::voicePromptsEnable, &wire::SettingOptions::voicePromptsEnable);
    addSwitch("Boot Announce", &EditedSettings::bootAnnounce, &wire::QelSettings::bootAnnounce);
    addSwitch("Gain Boost", &EditedSettings::gainBoost, &wire::QelSettings::gainBoost);
    addDelay();
    addChoice("Headphone Mode", &EditedSettings::hphMode, &wire::QelSettings::hphMode,
              &wire::SettingOptions::hphMode);
    addChoice("LED", &EditedSettings::led, &wire::QelSettings::led, &wire::SettingOptions::led);
    if (developerMode) {
        // The charge shows the unit's own until it is edited, and a choice
        // marks it edited.
        addChoiceRow(
            "Charge",
            [](const Sources& from) -> ChoiceValues {
                return {from.state.effectiveCharge(), from.reference.charge, from.options.charge};
            },
            [this](const std::string& label) { m_state.setCharge(label); });
    }
    // The squelch row offers kSquelchLabels rather than a list from the options. ChoiceValues
    // holds references, and this namespace-scope vector outlives every refresh.
    addChoiceRow(
        "Squelch",
        [](const Sources& from) -> ChoiceValues {
            return {from.state.edited().squelch, from.reference.squelch, kSquelchLabels};
        },
        [this](const std::string& label) {
            m_state.edit([&](EditedSettings& edited) { edited.squelch = label; });
        });
    addChoice("A/B Button", &EditedSettings::abButton, &wire::QelSettings::abButton,
              &wire::SettingOptions::buttons);
    addChoice("* Button", &EditedSettings::starButton, &wire::QelSettings::starButton,
              &wire::SettingOptions::buttons);
    // Checked once while the form is built, so a later change of this flag would not add or drop
    // the row.
    if (m_state.rfModeEnabled()) {
        addChoice("RF Mode", &EditedSettings::rfMode, &wire::QelSettings::rfMode,
                  &wire::SettingOptions::rfMode);
    }
    addChoice("Compander", &EditedSettings::compander, &wire::QelSettings::compander,
              &wire::SettingOptions::compander);
    addChoice("Battery Type", &EditedSettings::batteryType, &wire::QelSettings::batteryType,
              &wire::SettingOptions::batteryType);
    addEncryption();
    addChoice("Bass Boost", &EditedSettings::audioEq, &wire::QelSettings::audioEq,
              &wire::SettingOptions::audioEq);
}

// Defined here, where SettingRow is a complete type, because the header only forward-declares it
// and m_settings destroys SettingRows through unique_ptr.
SettingsForm::~SettingsForm() = default;

void SettingsForm::refresh()
{
    // A local copy that lives until the loop ends. Sources and every ChoiceValues built from it
    // hold only references, so nothing may keep them past this call.
    const wire::SettingOptions options = m_engine.setting_options();
    const Sources sources{m_state, m_state.referenceSettings(), options};
    // Each row's show reads its values through the shared Sources and updates its field in place.
    for (Setting& setting : m_settings)
        setting.show(sources);
}

// A linear search by key. With two rows of the same label, the first row added wins.
SettingRow* SettingsForm::row(const std::string& key)
{
    for (Setting& setting : m_settings) {
        if (setting.row->key() == key) return setting.row.get();
    }
    return nullptr;
}

void SettingsForm::addChoice(const std::string& label, EditedText edited, UnitText reference,
                             OptionList options)
{
    addChoiceRow(
        label,
        [=](const Sources& from) -> ChoiceValues {
            return {from.state.edited().*edited, from.reference.*reference, from.options.*options};
        },
        [this, edited](const std::string& chosen) {
            m_state.edit([&](EditedSettings& settings) { settings.*edited = chosen; });
        });
}

void SettingsForm::addChoiceRow(const std::string& label,
                                std::function<ChoiceValues(const Sources&)> values,
                                std::function<void(const std::string& label)> choose)
{
    // `shown` stays valid after the move below: moving the unique_ptr into the Setting keeps the
    // widget at the same address. The Setting also keeps the field alive for as long as the lambda
    // that refers to it.
    auto field = std::make_unique<ChoiceField>(label, std::move(choose));
    ChoiceField& shown = *field;
    addRow(label, std::move(field), [&shown, values = std::move(values)](const Sources& from) {
        const ChoiceValues now = values(from);
        shown.update(now.value, now.reference, now.options);
    });
}

void SettingsForm::addSwitch(const std::string& label, bool EditedSettings::*edited,
                             bool wire::QelSettings::*reference)
{
    // The switch writes the flag through AppState::edit, like the drop-downs.
    auto field = std::make_unique<CheckField>(label, [this, edited](bool flag) {
        m_state.edit([&](EditedSettings& settings) { settings.*edited = flag; });
    });
    CheckField& shown = *field;
    addRow(label, std::move(field), [&shown, edited, reference](const Sources& from) {
        shown.update(from.state.edited().*edited, from.reference.*reference);
    });
}

void SettingsForm::addDelay()
{
    auto field = std::make_unique<IntegerField>(
        "Delay (ms)", kDelayMinimum, kDelayMaximum,
        [this](std::int64_t delay) {
            m_state.edit([&](EditedSettings& settings) { settings.delayMs = delay; });
        },
        fieldErrors("Delay"));
    IntegerField& shown = *field;
    addRow("Delay (ms)", std::move(field), [&shown](const Sources& from) {
        // The first argument changes whenever the state's generation changes; generation 3 gives
        // "delay-3".
        shown.update("delay-" + std::to_string(from.state.generation()),
                     from.state.edited().delayMs, from.reference.delayMs);
    });
}

void SettingsForm::addEncryption()
{
    auto field = std::make_unique<HexField>(
        "Encryption (hex)",
        [this](const std::string& code) {
            m_state.edit([&](EditedSettings& settings) { settings.encryption = code; });
        },
        fieldErrors("Encryption"));
    HexField& shown = *field;
    addRow("Encryption (hex)", std::move(field), [&shown](const Sources& from) {
        shown.update("enc-" + std::to_string(from.state.generation()),
                     from.state.edited().encryption, from.reference.encryption);
    });
}

// `field` is kept as a bare pointer. The callers pass string literals, which last for the whole
// run.
std::function<void(const std::optional<std::string>&)> SettingsForm::fieldErrors(const char* field)
{
    return [this, field](const std::optional<std::string>& message) {
        m_state.setFieldError(field, message);
    };
}

void SettingsForm::addRow(const std::string& label, std::unique_ptr<Gtk::Widget> field,
                          std::function<void(const Sources&)> show)
{
    // The row packs the field by reference before the field's owner is moved into m_settings. This
    // is why the field must outlive the row's use of it.
    auto row = std::make_unique<SettingRow>(label, *field);
    append(*row);
    row->show();
    m_settings.push_back({std::move(row), std::move(field), std::move(show)});
}

} // namespace qel::ui
