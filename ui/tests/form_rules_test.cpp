// The settings form's rules that need no window: how many columns a width
// gives, how a drop-down's label reads, what an edit of the encryption code
// keeps. Pure functions: tables of cases.
#include "views/choice_field.h"
#include "views/form_grid.h"
#include "views/hex_field.h"

#include <gtest/gtest.h>

namespace qel::ui {
namespace {

TEST(FormColumns, AreTheWidthOverThreeHundredFromOneToFour)
{
    const struct {
        int width;
        int columns;
    } cases[] = {
        {0, 1}, {250, 1}, {599, 1}, {600, 2}, {899, 2}, {900, 3}, {1199, 3}, {1200, 4}, {2000, 4},
    };
    for (const auto& c : cases)
        EXPECT_EQ(formColumns(c.width), c.columns) << c.width;
}

TEST(ChoiceText, NamesLabelsAndRawValues)
{
    const struct {
        const char* label;
        const char* text;
    } cases[] = {
        {"MED", "MEDIUM"},
        {"FM_ANALOG", "FM Analog"},
        {"DIGITAL", "Digital"},
        {"NORMAL", "Normal"},
        {"BOOST_LOW", "+3"},
        {"BOOST_HIGH", "+6"},
        {"7", "Unknown (7)"},
        {"255", "Unknown (255)"},
        {"LOW", "LOW"},
        {"COMPANDER1", "COMPANDER1"},
        {"", ""},
        {"7a", "7a"},
        {"-", "-"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(choiceText(c.label), c.text) << '"' << c.label << '"';
}

TEST(HexInput, KeepsHexDigitsUpToTheRoomLeftInCapitals)
{
    const struct {
        const char* inserted;
        std::size_t room;
        const char* kept;
    } cases[] = {
        {"abc12", 6, "ABC12"},  {"00a1b2", 6, "00A1B2"},
        {"ghijkz", 6, ""}, // letters g to z never appear
        {"1-2 3:4", 6, "1234"}, {"abcdef12", 6, "ABCDEF"},
        {"f", 0, ""}, // a seventh digit
        {"9aZ", 1, "9"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(filterHexInput(c.inserted, c.room), c.kept) << c.inserted;
}

} // namespace
} // namespace qel::ui
