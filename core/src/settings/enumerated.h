// The ten enumerated settings of the binary settings record: their labels,
// their record bytes, and the value type that also keeps a byte without a
// label. Pure values and constant tables; any thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <type_traits>

namespace qel {

// The labels of each enumeration, in value order. The value of a label is its
// position; for every enumeration but squelch that position is also the byte
// the record holds.
enum class VoicePromptsLabel : std::uint8_t { Off, Right, Left, Center };
enum class HphModeLabel : std::uint8_t { Mono, Stereo, Balanced };
enum class LedLabel : std::uint8_t { Off, On, Dim };
enum class ChargeLabel : std::uint8_t { Off, Slow, Fast };
enum class SquelchLabel : std::uint8_t { High, Med, Low };
enum class ButtonFunctionLabel : std::uint8_t { Off, Channel, Delay, Announce };
enum class RfModeLabel : std::uint8_t { FmAnalog, Digital };
enum class CompanderLabel : std::uint8_t { Off, Compander1, Compander2 };
enum class BatteryTypeLabel : std::uint8_t { Nimh, Alkaline, Lithium };
enum class AudioEqLabel : std::uint8_t { Normal, BoostLow, BoostHigh };

// The label texts (shared by the JSON forms, the bridge and the option lists)
// and the record byte of each label. This is the one table of them.
template <typename L>
struct EnumeratedTraits;

namespace detail {
template <std::size_t N>
constexpr std::array<std::uint8_t, N> positions()
{
    std::array<std::uint8_t, N> bytes{};
    for (std::size_t i = 0; i < N; ++i)
        bytes[i] = static_cast<std::uint8_t>(i);
    return bytes;
}
} // namespace detail

template <>
struct EnumeratedTraits<VoicePromptsLabel> {
    static constexpr std::array<std::string_view, 4> kLabels{"OFF", "RIGHT", "LEFT", "CENTER"};
    static constexpr auto kRecordBytes = detail::positions<4>();
};
template <>
struct EnumeratedTraits<HphModeLabel> {
    static constexpr std::array<std::string_view, 3> kLabels{"MONO", "STEREO", "BALANCED"};
    static constexpr auto kRecordBytes = detail::positions<3>();
};
template <>
struct EnumeratedTraits<LedLabel> {
    static constexpr std::array<std::string_view, 3> kLabels{"OFF", "ON", "DIM"};
    static constexpr auto kRecordBytes = detail::positions<3>();
};
template <>
struct EnumeratedTraits<ChargeLabel> {
    static constexpr std::array<std::string_view, 3> kLabels{"OFF", "SLOW", "FAST"};
    static constexpr auto kRecordBytes = detail::positions<3>();
};
template <>
struct EnumeratedTraits<SquelchLabel> {
    static constexpr std::array<std::string_view, 3> kLabels{"HIGH", "MED", "LOW"};
    // The record holds a squelch level, not a position; these are the levels
    // written for the three labels.
    static constexpr std::array<std::uint8_t, 3> kRecordBytes{10, 40, 80};
};
template <>
struct EnumeratedTraits<ButtonFunctionLabel> {
    static constexpr std::array<std::string_view, 4> kLabels{"OFF", "CHANNEL", "DELAY", "ANNOUNCE"};
    static constexpr auto kRecordBytes = detail::positions<4>();
};
template <>
struct EnumeratedTraits<RfModeLabel> {
    static constexpr std::array<std::string_view, 2> kLabels{"FM_ANALOG", "DIGITAL"};
    static constexpr auto kRecordBytes = detail::positions<2>();
};
template <>
struct EnumeratedTraits<CompanderLabel> {
    static constexpr std::array<std::string_view, 3> kLabels{"OFF", "COMPANDER1", "COMPANDER2"};
    static constexpr auto kRecordBytes = detail::positions<3>();
};
template <>
struct EnumeratedTraits<BatteryTypeLabel> {
    static constexpr std::array<std::string_view, 3> kLabels{"NIMH", "ALKALINE", "LITHIUM"};
    static constexpr auto kRecordBytes = detail::positions<3>();
};
template <>
struct EnumeratedTraits<AudioEqLabel> {
    static constexpr std::array<std::string_view, 3> kLabels{"NORMAL", "BOOST_LOW", "BOOST_HIGH"};
    static constexpr auto kRecordBytes = detail::positions<3>();
};

// One enumerated setting: a label, or Unknown holding a raw record byte that
// has no label. An Unknown value is kept as read so that a write gives the
// unit back the very byte it reported. Two values are equal when they are the
// same label, or both Unknown with the same byte.
template <typename L>
class Enumerated {
public:
    using Label = L;
    using Traits = EnumeratedTraits<L>;
    static constexpr std::size_t kLabelCount = Traits::kLabels.size();

    // The first label, as a zero-filled record would read (squelch aside).
    constexpr Enumerated() = default;
    constexpr Enumerated(L label) : m_unknown(false), m_value(static_cast<std::uint8_t>(label)) {}

    static constexpr Enumerated unknown(std::uint8_t raw)
    {
        Enumerated value;
        value.m_unknown = true;
        value.m_value = raw;
        return value;
    }

    // The value a received record's byte stands for. Squelch bytes are levels
    // mapped by ranges (0, an unset level, reads as MED), so squelch never
    // reads as Unknown.
    static constexpr Enumerated from_record_byte(std::uint8_t byte)
    {
        if constexpr (std::is_same_v<L, SquelchLabel>) {
            if (byte == 0) return SquelchLabel::Med;
            if (byte <= 25) return SquelchLabel::High;
            if (byte <= 60) return SquelchLabel::Med;
            return SquelchLabel::Low;
        } else {
            return from_number(byte);
        }
    }

    // The value of a number that names a record byte exactly (the bridge's
    // decimal form): a label's own byte gives the label, any other byte gives
    // Unknown. Only squelch differs from from_record_byte.
    static constexpr Enumerated from_number(std::uint8_t number)
    {
        for (std::size_t i = 0; i < kLabelCount; ++i) {
            if (Traits::kRecordBytes[i] == number) return static_cast<L>(i);
        }
        return unknown(number);
    }

    // The label whose text equals `text` after upper-casing its ASCII letters;
    // nothing is trimmed, and a number is not a label.
    static constexpr std::optional<Enumerated> from_label(std::string_view text)
    {
        for (std::size_t i = 0; i < kLabelCount; ++i) {
            const std::string_view label = Traits::kLabels[i];
            if (label.size() != text.size()) continue;
            bool same = true;
            for (std::size_t k = 0; k < text.size() && same; ++k) {
                char c = text[k];
                if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
                same = c == label[k];
            }
            if (same) return Enumerated(static_cast<L>(i));
        }
        return std::nullopt;
    }

    // Every label text in value order.
    static constexpr std::span<const std::string_view> labels() { return Traits::kLabels; }

    constexpr bool is_unknown() const { return m_unknown; }

    constexpr std::optional<L> label() const
    {
        if (m_unknown) return std::nullopt;
        return static_cast<L>(m_value);
    }

    // The upper-case label, or none for Unknown.
    constexpr std::optional<std::string_view> label_text() const
    {
        if (m_unknown) return std::nullopt;
        return Traits::kLabels[m_value];
    }

    // The byte the record holds for this value: the label's byte, or the raw
    // byte of Unknown.
    constexpr std::uint8_t record_byte() const
    {
        return m_unknown ? m_value : Traits::kRecordBytes[m_value];
    }

    friend constexpr bool operator==(const Enumerated&, const Enumerated&) = default;

private:
    bool m_unknown = false;
    std::uint8_t m_value = 0; // the label's position, or the raw byte of Unknown
};

using VoicePrompts = Enumerated<VoicePromptsLabel>;
using HphMode = Enumerated<HphModeLabel>;
using Led = Enumerated<LedLabel>;
using Charge = Enumerated<ChargeLabel>;
using Squelch = Enumerated<SquelchLabel>;
using ButtonFunction = Enumerated<ButtonFunctionLabel>;
using RfMode = Enumerated<RfModeLabel>;
using Compander = Enumerated<CompanderLabel>;
using BatteryType = Enumerated<BatteryTypeLabel>;
using AudioEq = Enumerated<AudioEqLabel>;

} // namespace qel
