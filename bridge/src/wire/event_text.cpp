// The text form of a QelEvent. Any thread; no shared state.
#include "wire/event_text.h"

#include <type_traits>
#include <variant>

namespace qel::wire {

namespace {

// Builds "Name(field: value, field: value)".
class FieldList {
public:
    // The text opens with the name and "(". done() adds the closing ")".
    explicit FieldList(std::string name) : m_text(std::move(name) + "(") {}

    // Values go in as they are, with no quotes or escaping.
    FieldList& add(const char* field, const std::string& value)
    {
        // m_fields counts the fields added so far, so only the second and later fields get ", " in
        // front: uuid then port gives "Name(uuid: X, port: Y".
        if (m_fields++ > 0) m_text += ", ";
        m_text += field;
        m_text += ": ";
        m_text += value;
        return *this;
    }

    // This exact non-template overload wins over the integral template for bool, so flags print as
    // true or false instead of 1 or 0.
    FieldList& add(const char* field, bool value)
    {
        return add(field, std::string(value ? "true" : "false"));
    }

    // Every other integral field, such as a u16 delay of 250, is printed by std::to_string as
    // "250".
    template <typename Integer>
    requires std::is_integral_v<Integer> FieldList& add(const char* field, Integer value)
    {
        return add(field, std::to_string(value));
    }

    // The built text is moved out, so the FieldList has no text to give after this call.
    std::string done() { return std::move(m_text) + ")"; }

private:
    std::string m_text;
    int m_fields = 0;
};

// Each item goes through item_text with ", " between items; an empty vector gives "[]".
template <typename Item, typename ItemText>
std::string list_text(const std::vector<Item>& items, ItemText item_text)
{
    std::string text = "[";
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0) text += ", ";
        text += item_text(items[i]);
    }
    return text + "]";
}

std::string channel_text(const QelChannel& c)
{
    return FieldList("QelChannel")
        .add("frequency", c.frequency)
        .add("delayEnable", c.delayEnable)
        .add("votingEnable", c.votingEnable)
        .add("channelEnable", c.channelEnable)
        .done();
}

// Fields are listed in wire order, and channels are nested as a list of QelChannel texts.
std::string settings_text(const QelSettings& s)
{
    return FieldList("QelSettings")
        .add("unitName", s.unitName)
        .add("unitSerialNum", s.unitSerialNum)
        .add("voicePromptsEnable", s.voicePromptsEnable)
        .add("bootAnnounce", s.bootAnnounce)
        .add("delayMs", s.delayMs)
        .add("hphMode", s.hphMode)
        .add("led", s.led)
        .add("charge", s.charge)
        .add("squelch", s.squelch)
        .add("abButton", s.abButton)
        .add("starButton", s.starButton)
        .add("rfMode", s.rfMode)
        .add("compander", s.compander)
        .add("batteryType", s.batteryType)
        .add("encryption", s.encryption)
        .add("audioEq", s.audioEq)
        .add("gainBoost", s.gainBoost)
        .add("minFreq", s.minFreq)
        .add("maxFreq", s.maxFreq)
        .add("channels", list_text(s.channels, channel_text))
        .done();
}

std::string event_text(const event::Connected& e)
{
    return FieldList("QelEvent.connected").add("uuid", e.uuid).add("port", e.port).done();
}

std::string event_text(const event::Disconnected& e)
{
    return FieldList("QelEvent.disconnected").add("uuid", e.uuid).add("reason", e.reason).done();
}

std::string event_text(const event::Settings& e)
{
    return FieldList("QelEvent.settings")
        .add("uuid", e.uuid)
        .add("settings", settings_text(e.settings))
        .done();
}

std::string event_text(const event::Version& e)
{
    return FieldList("QelEvent.version").add("uuid", e.uuid).add("text", e.text).done();
}

std::string event_text(const event::WriteFinished& e)
{
    return FieldList("QelEvent.writeFinished")
        .add("uuid", e.uuid)
        .add("ok", e.ok)
        .add("message", e.message)
        .done();
}

std::string event_text(const event::OpenProblems& e)
{
    // Problems are already text, so they pass through unchanged.
    const auto same = [](const std::string& problem) { return problem; };
    return FieldList("QelEvent.openProblems").add("problems", list_text(e.problems, same)).done();
}

} // namespace

std::string to_string(const QelEvent& event)
{
    // std::visit calls the event_text overload for the variant's current alternative; an
    // alternative with no overload fails to compile.
    return std::visit([](const auto& e) { return event_text(e); }, event);
}

} // namespace qel::wire
