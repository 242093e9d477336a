// Hash codes of the bridge records, consistent with their value equality
// (records.h): equal records hash equal. Any thread; no shared state.
//
// Records are values, so lists are hashed by their content, item by item in
// order. QelEvent is a std::variant of the event structs below; with their
// hashes in place, std::hash<QelEvent> is the standard library's variant hash,
// which combines the variant's index with the hash of its fields.
#pragma once

#include "wire/records.h"

#include <cstddef>
#include <functional>

namespace qel::wire {

std::size_t hash_value(const QelChannel& channel);
std::size_t hash_value(const QelSettings& settings);
std::size_t hash_value(const UnitInfo& unit);
std::size_t hash_value(const UnitWriteResult& result);
std::size_t hash_value(const SettingOptions& options);
std::size_t hash_value(const BuildFeatures& features);

namespace event {

std::size_t hash_value(const Connected& e);
std::size_t hash_value(const Disconnected& e);
std::size_t hash_value(const Settings& e);
std::size_t hash_value(const Version& e);
std::size_t hash_value(const WriteFinished& e);
std::size_t hash_value(const OpenProblems& e);

} // namespace event

// Hashes every record type that wire/records.h defines, through hash_value.
template <typename Record>
struct RecordHash {
    std::size_t operator()(const Record& record) const { return hash_value(record); }
};

} // namespace qel::wire

template <>
struct std::hash<qel::wire::QelChannel> : qel::wire::RecordHash<qel::wire::QelChannel> {
};
template <>
struct std::hash<qel::wire::QelSettings> : qel::wire::RecordHash<qel::wire::QelSettings> {
};
template <>
struct std::hash<qel::wire::UnitInfo> : qel::wire::RecordHash<qel::wire::UnitInfo> {
};
template <>
struct std::hash<qel::wire::UnitWriteResult> : qel::wire::RecordHash<qel::wire::UnitWriteResult> {
};
template <>
struct std::hash<qel::wire::SettingOptions> : qel::wire::RecordHash<qel::wire::SettingOptions> {
};
template <>
struct std::hash<qel::wire::BuildFeatures> : qel::wire::RecordHash<qel::wire::BuildFeatures> {
};
template <>
struct std::hash<qel::wire::event::Connected> : qel::wire::RecordHash<qel::wire::event::Connected> {
};
template <>
struct std::hash<qel::wire::event::Disconnected>
    : qel::wire::RecordHash<qel::wire::event::Disconnected> {
};
template <>
struct std::hash<qel::wire::event::Settings> : qel::wire::RecordHash<qel::wire::event::Settings> {
};
template <>
struct std::hash<qel::wire::event::Version> : qel::wire::RecordHash<qel::wire::event::Version> {
};
template <>
struct std::hash<qel::wire::event::WriteFinished>
    : qel::wire::RecordHash<qel::wire::event::WriteFinished> {
};
template <>
struct std::hash<qel::wire::event::OpenProblems>
    : qel::wire::RecordHash<qel::wire::event::OpenProblems> {
};
