// The one conversion between the engine's Settings and the bridge record
// QelSettings, the reading of the labels and codes the UI sends, and the texts
// of a refused write. Pure functions without shared state: any thread (a pool
// worker for the unit calls, the event forwarder, the UI thread for the
// factory defaults). Validation of the values is not done here.
#pragma once

#include "settings/enumerated.h"
#include "settings/settings.h"
#include "settings/write_validation.h"
#include "wire/records.h"

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qel::api {

// The label when there is one, else the raw byte in decimal ("0" to "255").
[[nodiscard]] std::string label_or_number(std::optional<std::string_view> label, std::uint8_t raw);

// The bridge text of one enumerated value.
template <typename L>
[[nodiscard]] std::string label_or_number(const Enumerated<L>& value)
{
    return label_or_number(value.label_text(), value.record_byte());
}

// The record byte that a decimal text names: at most one leading "+", then
// one or more digits (leading zeros allowed), a value from 0 to 255. None for
// anything else: a sign alone, a "-", a blank, any other character.
[[nodiscard]] std::optional<std::uint8_t> parse_record_number(std::string_view text);

// The value a bridge text names: a label in any ASCII letter case (nothing is
// trimmed), or else a record byte in decimal. A byte that belongs to a label
// gives that label (for squelch the levels 10, 40 and 80), any other byte
// gives Unknown holding it. None when the text is neither.
template <typename L>
[[nodiscard]] std::optional<Enumerated<L>> parse_enumerated(std::string_view text)
{
    if (text.empty()) return std::nullopt;
    if (auto label = Enumerated<L>::from_label(text)) return label;
    if (auto number = parse_record_number(text)) return Enumerated<L>::from_number(*number);
    return std::nullopt;
}

// The encryption code as the bridge shows it: upper-case hex, zero-padded to
// six digits (a larger code keeps all its digits).
[[nodiscard]] std::string encryption_text(std::uint32_t code);

// The code of exactly six hex digits of either case; none for anything else.
[[nodiscard]] std::optional<std::uint32_t> parse_encryption(std::string_view text);

// Everything the engine reports goes out through this. Cannot fail.
[[nodiscard]] wire::QelSettings to_qel_settings(const Settings& settings);

// The settings the UI sent, completed from `base` (the unit's last report or
// the template unit's) with what the bridge record does not carry: serial
// number, frequency range, structure version and housekeeping bytes. Channels
// come from the record alone, numbered from 1. Fails with the text of the
// first enumerated field or encryption code that cannot be read.
[[nodiscard]] std::expected<Settings, std::string>
from_qel_settings(const wire::QelSettings& record, const Settings& base);

// The texts the UI shows for a refused write: one for a unit's state, or one
// per problem (which do not name the unit).
[[nodiscard]] std::vector<std::string> write_error_messages(WriteError error);

} // namespace qel::api
