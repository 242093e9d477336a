// Builds the two JSON forms of Settings: the value ordered by key for
// comparing a write with the unit's report, and the field-ordered text for
// showing. Pure; runs on the device workers' and API callers' threads.
#include "settings/settings_json.h"

#include "text/utf8.h"

namespace qel {

namespace {

// An enumerated value is its label, or a bare number for a byte without one,
// so that an unknown byte stays visible and comparable.
template <typename Json, typename E>
Json enumerated_json(const E& value)
{
    if (const auto label = value.label_text()) return Json(std::string(*label));
    return Json(value.record_byte());
}

// Members are inserted in field order: the ordered form keeps that order, the
// default form sorts them by key bytes.
template <typename Json>
Json settings_json(const Settings& settings)
{
    Json channels = Json::array();
    for (const Channel& channel : settings.channels) {
        Json entry = Json::object();
        entry["frequency"] = channel.frequency;
        entry["channelNumber"] = channel.channelNumber;
        entry["delayEnable"] = channel.delayEnable;
        entry["votingEnable"] = channel.votingEnable;
        entry["channelEnable"] = channel.channelEnable;
        channels.push_back(std::move(entry));
    }

    Json json = Json::object();
    // A name that did not come from a decoded record may hold bytes that are
    // not UTF-8; converting here keeps both forms printable.
    json["unitName"] = utf8_lossy(settings.unitName);
    json["unitSerialNum"] = settings.unitSerialNum;
    json["structVer"] = settings.structVer;
    json["voicePromptsEnable"] = enumerated_json<Json>(settings.voicePromptsEnable);
    json["bootAnnounce"] = settings.bootAnnounce;
    json["delayMs"] = settings.delayMs;
    json["hphMode"] = enumerated_json<Json>(settings.hphMode);
    json["led"] = enumerated_json<Json>(settings.led);
    json["charge"] = enumerated_json<Json>(settings.charge);
    json["squelch"] = enumerated_json<Json>(settings.squelch);
    json["abButton"] = enumerated_json<Json>(settings.abButton);
    json["starButton"] = enumerated_json<Json>(settings.starButton);
    json["rfMode"] = enumerated_json<Json>(settings.rfMode);
    json["compander"] = enumerated_json<Json>(settings.compander);
    json["batteryType"] = enumerated_json<Json>(settings.batteryType);
    json["encryption"] = settings.encryption;
    json["audioEq"] = enumerated_json<Json>(settings.audioEq);
    json["gainBoost"] = settings.gainBoost;
    json["minFreq"] = settings.minFreq;
    json["maxFreq"] = settings.maxFreq;
    json["curPresetIndex"] = settings.curPresetIndex;
    json["hpCompressor"] = settings.hpCompressor;
    json["reserved51"] = settings.reserved51;
    json["reserved60"] = settings.reserved60;
    json["channels"] = std::move(channels);
    return json;
}

} // namespace

nlohmann::json Settings::to_json_value() const
{
    return settings_json<nlohmann::json>(*this);
}

std::string Settings::to_pretty_json() const
{
    // dump(2) gives the two-space layout, "[]" for no channels and the short
    // escapes with lower-case \u00xx; non-ASCII text stays as it is. The name
    // is already valid UTF-8, and replacing rather than throwing guarantees
    // that no record can make printing fail.
    return settings_json<nlohmann::ordered_json>(*this).dump(
        2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

nlohmann::ordered_json button_to_json(ButtonFunction button)
{
    return enumerated_json<nlohmann::ordered_json>(button);
}

std::optional<ButtonFunction> parse_button(std::string_view text)
{
    return ButtonFunction::from_label(text);
}

} // namespace qel
