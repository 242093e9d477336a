// Hash codes of the bridge records: each field's std::hash mixed into one
// running value in field order. Any thread; no shared state.
#include "wire/record_hash.h"

#include <optional>
#include <string>
#include <vector>

namespace qel::wire {

namespace {

// Mixes fields into a running hash in order, so that swapping two equal-typed
// fields (uuid and port, say) changes the result; a plain exclusive or would
// cancel equal fields and ignore their order.
class HashMixer {
public:
    // Any field type used here must have a std::hash specialization, or the call will not compile.
    template <typename Field>
    HashMixer& add(const Field& field)
    {
        mix(std::hash<Field>{}(field));
        return *this;
    }

    // The size is mixed in before the items, so the lists ["x"] and [] hash differently from []
    // and ["x"] when they fall in adjacent fields.
    template <typename Item>
    HashMixer& add(const std::vector<Item>& items)
    {
        mix(items.size());
        for (const Item& item : items)
            add(item);
        return *this;
    }

    // Mixing 0 or 1 first lets an absent value hash differently from a present value whose own
    // hash happens to be 0.
    template <typename Value>
    HashMixer& add(const std::optional<Value>& value)
    {
        mix(value.has_value() ? 1 : 0);
        if (value) add(*value);
        return *this;
    }

    // Returns the running value after all mixes; a mixer with nothing added returns 0.
    std::size_t value() const { return m_value; }

private:
    void mix(std::size_t hash)
    {
        // The constant and the shifts of the running value make each step depend on everything
        // before it. From 0, the first mix leaves hash plus the constant, wrapping on overflow.
        m_value ^= hash + 0x9e3779b97f4a7c15ULL + (m_value << 6) + (m_value >> 2);
    }

    // This starts at 0, and each add changes it in call order.
    std::size_t m_value = 0;
};

} // namespace

std::size_t hash_value(const QelChannel& c)
{
    return HashMixer()
        .add(c.frequency)
        .add(c.delayEnable)
        .add(c.votingEnable)
        .add(c.channelEnable)
        .value();
}

// Fields are added in wire order; adding them in a different order would give other hash codes for
// the same settings.
std::size_t hash_value(const QelSettings& s)
{
    return HashMixer()
        .add(s.unitName)
        .add(s.unitSerialNum)
        .add(s.voicePromptsEnable)
        .add(s.bootAnnounce)
        .add(s.delayMs)
        .add(s.hphMode)
        .add(s.led)
        .add(s.charge)
        .add(s.squelch)
        .add(s.abButton)
        .add(s.starButton)
        .add(s.rfMode)
        .add(s.compander)
        .add(s.batteryType)
        .add(s.encryption)
        .add(s.audioEq)
        .add(s.gainBoost)
        .add(s.minFreq)
        .add(s.maxFreq)
        .add(s.channels)
        .value();
}

// version and settings go through the optional overload, so their presence counts toward the hash.
std::size_t hash_value(const UnitInfo& u)
{
    return HashMixer()
        .add(u.uuid)
        .add(u.port)
        .add(u.version)
        .add(u.settings)
        .add(u.settingsJson)
        .value();
}

std::size_t hash_value(const UnitWriteResult& r)
{
    return HashMixer().add(r.uuid).add(r.unitName).add(r.problems).value();
}

std::size_t hash_value(const SettingOptions& o)
{
    return HashMixer()
        .add(o.voicePromptsEnable)
        .add(o.hphMode)
        .add(o.led)
        .add(o.charge)
        .add(o.squelch)
        .add(o.buttons)
        .add(o.rfMode)
        .add(o.compander)
        .add(o.batteryType)
        .add(o.audioEq)
        .value();
}

std::size_t hash_value(const BuildFeatures& f)
{
    // There is only one field, so this is the plain std::hash<bool> with no mixing.
    return std::hash<bool>{}(f.rfModeEnabled);
}

namespace event {

std::size_t hash_value(const Connected& e)
{
    return HashMixer().add(e.uuid).add(e.port).value();
}

std::size_t hash_value(const Disconnected& e)
{
    return HashMixer().add(e.uuid).add(e.reason).value();
}

std::size_t hash_value(const Settings& e)
{
    return HashMixer().add(e.uuid).add(e.settings).value();
}

std::size_t hash_value(const Version& e)
{
    return HashMixer().add(e.uuid).add(e.text).value();
}

std::size_t hash_value(const WriteFinished& e)
{
    return HashMixer().add(e.uuid).add(e.ok).add(e.message).value();
}

std::size_t hash_value(const OpenProblems& e)
{
    // The list overload mixes in the count first, so an empty problem list still changes the value
    // from 0.
    return HashMixer().add(e.problems).value();
}

} // namespace event

} // namespace qel::wire
