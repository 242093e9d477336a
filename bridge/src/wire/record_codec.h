// Byte layouts of the seven bridge records and of lists of texts, in both
// directions: the engine writes replies and events and reads arguments, the UI
// does the opposite with the same functions. Any thread.
#pragma once

#include "wire/byte_reader.h"
#include "wire/byte_writer.h"
#include "wire/records.h"

#include <string>
#include <vector>

namespace qel::wire {

// A list: its item count, then each item as write_item writes it.
template <typename Item, typename WriteItem>
void write_list(ByteWriter& out, const std::vector<Item>& items, WriteItem write_item)
{
    out.write_count(items.size());
    for (const Item& item : items)
        write_item(out, item);
}

// A list whose count has been read fully before any item: items are appended
// one by one so that a huge bogus count fails on the first missing item
// instead of reserving memory for it.
template <typename Item, typename ReadItem>
std::vector<Item> read_list(ByteReader& in, ReadItem read_item)
{
    const std::size_t count = in.read_count();
    std::vector<Item> items;
    for (std::size_t i = 0; i < count; ++i)
        items.push_back(read_item(in));
    return items;
}

void write_text_list(ByteWriter& out, const std::vector<std::string>& texts);
void write_channel(ByteWriter& out, const QelChannel& channel);
void write_settings(ByteWriter& out, const QelSettings& settings);
void write_unit_info(ByteWriter& out, const UnitInfo& unit);
void write_unit_write_result(ByteWriter& out, const UnitWriteResult& result);
void write_setting_options(ByteWriter& out, const SettingOptions& options);
void write_build_features(ByteWriter& out, const BuildFeatures& features);
// The variant's tag as an i32, then its fields.
void write_event(ByteWriter& out, const QelEvent& event);

// Each reader throws WireError when the bytes do not hold the record.
std::vector<std::string> read_text_list(ByteReader& in);
QelChannel read_channel(ByteReader& in);
QelSettings read_settings(ByteReader& in);
UnitInfo read_unit_info(ByteReader& in);
UnitWriteResult read_unit_write_result(ByteReader& in);
SettingOptions read_setting_options(ByteReader& in);
BuildFeatures read_build_features(ByteReader& in);
QelEvent read_event(ByteReader& in);

} // namespace qel::wire
