// The UI program's arguments: the command line without the program name.
#include "entry_arguments.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using qel::launcher::entry_arguments;

// Appends the nullptr that ends an argv, then copies the returned list into strings and frees it
// with g_strfreev, so each case compares plain vectors.
std::vector<std::string> arguments_from(std::vector<const char*> command_line)
{
    command_line.push_back(nullptr);
    gchar** arguments = entry_arguments(command_line.data());
    std::vector<std::string> result;
    for (gchar** argument = arguments; *argument != nullptr; ++argument)
        result.emplace_back(*argument);
    g_strfreev(arguments);
    return result;
}

TEST(EntryArgumentsTest, ProgramNameIsLeftOut)
{
    // Spaces inside an argument and an empty argument pass through unchanged; only the first
    // element is dropped.
    EXPECT_EQ(arguments_from({"qel_app", "--verbose", "two words", ""}),
              (std::vector<std::string>{"--verbose", "two words", ""}));
}

TEST(EntryArgumentsTest, NoArgumentsGiveAnEmptyList)
{
    EXPECT_TRUE(arguments_from({"qel_app"}).empty());
}

TEST(EntryArgumentsTest, EmptyCommandLineWithoutProgramNameGivesAnEmptyList)
{
    // An empty vector becomes an argv holding only the terminator, with no program name at all.
    EXPECT_TRUE(arguments_from({}).empty());
    // A null argv still yields an allocated list holding only its terminator, which the caller
    // frees as usual.
    gchar** arguments = entry_arguments(nullptr);
    ASSERT_NE(arguments, nullptr);
    EXPECT_EQ(arguments[0], nullptr);
    g_strfreev(arguments);
}

} // namespace
