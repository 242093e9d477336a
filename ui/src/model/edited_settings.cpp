// Main thread only (see the header).
#include "model/edited_settings.h"

#include <algorithm>
#include <limits>

namespace qel::ui {
namespace {

// A JSON integer is a number written without fraction or exponent; the parser
// gives those, and only those, an integer type.
bool isInteger(const Json& value)
{
    return value.is_number_integer();
}

// A JSON integer above the int64 range can only arrive unsigned; it is clamped to the int64
// maximum instead of wrapping negative, so 2^64−1 becomes 2^63−1, which toWireField then turns
// into the wire field's largest value. Signed integers are taken as they are.
std::int64_t integerOf(const Json& value)
{
    if (value.is_number_unsigned()) {
        const auto unsigned_value = value.get<std::uint64_t>();
        constexpr auto largest =
            static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
        return static_cast<std::int64_t>(std::min(unsigned_value, largest));
    }
    return value.get<std::int64_t>();
}

// The wire value of an edited integer: itself when it fits, else the field's
// largest value, which validation refuses (see toBridge).
template <typename Field>
Field toWireField(std::int64_t value)
{
    // Examples for a uint16_t field: −5 gives 65535, 70000 gives 65535, and 300 stays 300. The
    // cast to uint64_t runs only for non-negative values, so it is exact.
    constexpr auto largest = std::numeric_limits<Field>::max();
    if (value < 0 || static_cast<std::uint64_t>(value) > largest) return largest;
    return static_cast<Field>(value);
}

// Reads the members of one preset settings object: a missing key leaves its
// field alone, a value of the expected type is taken, any other value is
// recorded as unusable.
class MemberReader {
public:
    // Keeps a reference to the object, so the reader, and any pointer that array() returns, is
    // valid only while that object lives.
    explicit MemberReader(const Json& object) : m_object(object) {}

    // Returns true only when the value was taken. applyJson uses this to tell whether a preset
    // brought a charge.
    bool text(const char* key, std::string& field)
    {
        return read(key, &Json::is_string,
                    [&](const Json& value) { field = value.get<std::string>(); });
    }

    bool flag(const char* key, bool& field)
    {
        return read(key, &Json::is_boolean, [&](const Json& value) { field = value.get<bool>(); });
    }

    bool integer(const char* key, std::int64_t& field)
    {
        return read(key, &Json::is_number_integer,
                    [&](const Json& value) { field = integerOf(value); });
    }

    // Null when the key is missing or holds no array; the second case is also recorded as
    // unusable.
    const Json* array(const char* key)
    {
        const Json* found = nullptr;
        read(key, &Json::is_array, [&](const Json& value) { found = &value; });
        return found;
    }

    // Hands the collected keys over; it is called once, after every member has been read.
    std::vector<std::string> takeUnusable() { return std::move(m_unusable); }

private:
    // Each call records its key at most once, so the keys come out in the order the callers asked
    // for them. A value of another type, such as an integer where text is expected, is recorded
    // and never converted.
    template <typename Take>
    bool read(const char* key, bool (Json::*accepts)() const noexcept, Take take)
    {
        const auto member = m_object.find(key);
        if (member == m_object.end()) return false;
        if (!((*member).*accepts)()) {
            m_unusable.emplace_back(key);
            return false;
        }
        take(*member);
        return true;
    }

    const Json& m_object;
    std::vector<std::string> m_unusable;
};

// The number is 1-based (position 0 is channel 1). The frequency is written as the wide edited
// value, so an out-of-range value survives a round trip through a preset.
Json channelObject(std::size_t position, const EditedChannel& channel)
{
    Json object = Json::object();
    object["channelNumber"] = position + 1;
    object["frequency"] = channel.frequency;
    object["delayEnable"] = channel.delayEnable;
    object["votingEnable"] = channel.votingEnable;
    object["channelEnable"] = channel.channelEnable;
    return object;
}

// Members of the wrong type inside a channel object are ignored without a
// report, and "channelNumber" is not read: the position decides.
void applyChannelObject(const Json& object, EditedChannel& channel)
{
    const auto take_flag = [&](const char* key, bool& field) {
        const auto member = object.find(key);
        if (member != object.end() && member->is_boolean()) field = member->get<bool>();
    };
    // The frequency must be a JSON integer. A value written with a fraction or exponent, such as
    // 462.5, leaves the channel's frequency unchanged.
    const auto frequency = object.find("frequency");
    if (frequency != object.end() && isInteger(*frequency))
        channel.frequency = integerOf(*frequency);
    take_flag("delayEnable", channel.delayEnable);
    take_flag("votingEnable", channel.votingEnable);
    take_flag("channelEnable", channel.channelEnable);
}

} // namespace

// Only the unit name, the setting values and the channels are copied. chargeEdited keeps its
// default (false), and the serial number and frequency range are not kept.
EditedSettings EditedSettings::fromBridge(const wire::QelSettings& settings, bool rfModeEnabled)
{
    EditedSettings edited;
    edited.m_rfModeEnabled = rfModeEnabled;
    edited.unitName = settings.unitName;
    edited.voicePromptsEnable = settings.voicePromptsEnable;
    edited.bootAnnounce = settings.bootAnnounce;
    edited.delayMs = settings.delayMs;
    edited.hphMode = settings.hphMode;
    edited.led = settings.led;
    edited.charge = settings.charge;
    edited.squelch = settings.squelch;
    edited.abButton = settings.abButton;
    edited.starButton = settings.starButton;
    edited.rfMode = settings.rfMode;
    edited.compander = settings.compander;
    edited.batteryType = settings.batteryType;
    edited.encryption = settings.encryption;
    edited.audioEq = settings.audioEq;
    edited.gainBoost = settings.gainBoost;
    edited.channels.reserve(settings.channels.size());
    for (const wire::QelChannel& channel : settings.channels) {
        edited.channels.push_back(EditedChannel{channel.frequency, channel.delayEnable,
                                                channel.votingEnable, channel.channelEnable});
    }
    return edited;
}

wire::QelSettings EditedSettings::toBridge() const
{
    wire::QelSettings settings;
    settings.unitName = unitName;
    settings.unitSerialNum = 0;
    settings.voicePromptsEnable = voicePromptsEnable;
    settings.bootAnnounce = bootAnnounce;
    settings.delayMs = toWireField<std::uint16_t>(delayMs);
    settings.hphMode = hphMode;
    settings.led = led;
    settings.charge = charge;
    settings.squelch = squelch;
    settings.abButton = abButton;
    settings.starButton = starButton;
    settings.rfMode = rfMode;
    settings.compander = compander;
    settings.batteryType = batteryType;
    settings.encryption = encryption;
    settings.audioEq = audioEq;
    settings.gainBoost = gainBoost;
    settings.minFreq = 0;
    settings.maxFreq = 0;
    settings.channels.reserve(channels.size());
    for (const EditedChannel& channel : channels) {
        settings.channels.push_back(wire::QelChannel{toWireField<std::uint32_t>(channel.frequency),
                                                     channel.delayEnable, channel.votingEnable,
                                                     channel.channelEnable});
    }
    return settings;
}

bool EditedSettings::differsFrom(const wire::QelSettings& reference) const
{
    // The RF mode counts only when it is offered. The unit name and the charge are deliberately
    // absent from this test.
    if (voicePromptsEnable != reference.voicePromptsEnable ||
        bootAnnounce != reference.bootAnnounce || delayMs != reference.delayMs ||
        hphMode != reference.hphMode || led != reference.led || squelch != reference.squelch ||
        abButton != reference.abButton || starButton != reference.starButton ||
        (m_rfModeEnabled && rfMode != reference.rfMode) || compander != reference.compander ||
        batteryType != reference.batteryType || encryption != reference.encryption ||
        audioEq != reference.audioEq || gainBoost != reference.gainBoost) {
        return true;
    }
    // Only positions that both lists have are compared. For example, 3 edited channels against 5
    // on the unit compares channels 1 to 3, and a length difference alone returns false.
    const std::size_t shared = std::min(channels.size(), reference.channels.size());
    for (std::size_t position = 0; position < shared; ++position) {
        const EditedChannel& mine = channels[position];
        const wire::QelChannel& theirs = reference.channels[position];
        if (mine.frequency != theirs.frequency || mine.delayEnable != theirs.delayEnable ||
            mine.votingEnable != theirs.votingEnable ||
            mine.channelEnable != theirs.channelEnable) {
            return true;
        }
    }
    return false;
}

Json EditedSettings::toJson() const
{
    // Keys go in this fixed order, which Json (ordered) keeps when the preset is stored, and
    // applyJson reads them back in the same order.
    Json object = Json::object();
    object["voicePromptsEnable"] = voicePromptsEnable;
    object["bootAnnounce"] = bootAnnounce;
    object["delayMs"] = delayMs;
    object["hphMode"] = hphMode;
    object["led"] = led;
    // A settings object taken from a unit whose charge was never touched carries no charge, so
    // recalling the preset leaves another unit's charge alone.
    if (chargeEdited) object["charge"] = charge;
    object["squelch"] = squelch;
    object["abButton"] = abButton;
    object["starButton"] = starButton;
    if (m_rfModeEnabled) object["rfMode"] = rfMode;
    object["compander"] = compander;
    object["batteryType"] = batteryType;
    object["encryption"] = encryption;
    object["audioEq"] = audioEq;
    object["gainBoost"] = gainBoost;
    Json items = Json::array();
    for (std::size_t position = 0; position < channels.size(); ++position)
        items.push_back(channelObject(position, channels[position]));
    object["channels"] = std::move(items);
    return object;
}

std::vector<std::string> EditedSettings::applyJson(const Json& object)
{
    // A non-object changes nothing and reports nothing.
    if (!object.is_object()) return {};
    MemberReader read(object);
    read.text("voicePromptsEnable", voicePromptsEnable);
    read.flag("bootAnnounce", bootAnnounce);
    read.integer("delayMs", delayMs);
    read.text("hphMode", hphMode);
    read.text("led", led);
    // The flag is set only when a text value was taken. A wrong-typed "charge" is reported and
    // leaves the flag as it was.
    if (read.text("charge", charge)) chargeEdited = true;
    read.text("squelch", squelch);
    read.text("abButton", abButton);
    read.text("starButton", starButton);
    // When the RF mode is not offered, the key is not looked at, so a wrong-typed "rfMode" is not
    // reported either.
    if (m_rfModeEnabled) read.text("rfMode", rfMode);
    read.text("compander", compander);
    read.text("batteryType", batteryType);
    read.text("encryption", encryption);
    read.text("audioEq", audioEq);
    read.flag("gainBoost", gainBoost);
    if (const Json* items = read.array("channels")) applyChannels(*items);
    return read.takeUnusable();
}

void EditedSettings::applyChannels(const Json& items)
{
    // Example: 6 channels are held, and the items are {frequency:100}, {}, "x", {frequency:200},
    // {delayEnable:true}. Then grown stays 6, and item 4 switches on the delay of channel 5. With
    // only 2 channels held, grown becomes 4 and item 4 is dropped.
    const std::size_t count = std::min(items.size(), kMaxPresetChannels);
    // A new channel needs at least its frequency: the list grows to the last
    // object that brings one, the gap up to it filled with switched-off
    // channels at 0 kHz. How far is decided before any object is applied, so
    // that an object without a frequency in the gap is taken, or not, the
    // same way however often the preset is recalled.
    std::size_t grown = channels.size();
    for (std::size_t position = 0; position < count; ++position) {
        const Json& item = items[position];
        // For a non-object, the iterator is set to the item's end, so the frequency test below
        // fails without calling find on it.
        const auto frequency = item.is_object() ? item.find("frequency") : item.end();
        if (frequency != item.end() && isInteger(*frequency)) grown = std::max(grown, position + 1);
    }
    // grown starts at channels.size(), so this only ever adds channels. Each added one is a
    // default EditedChannel: 0 kHz and every flag off.
    channels.resize(grown);
    // Items that are not objects, such as "x" above, leave their channel untouched. Objects past
    // grown are not applied.
    for (std::size_t position = 0; position < std::min(count, grown); ++position) {
        const Json& item = items[position];
        if (item.is_object()) applyChannelObject(item, channels[position]);
    }
}

} // namespace qel::ui
