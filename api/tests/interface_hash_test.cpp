// The interface hash generator, run on a scratch copy of the wire-format
// sources: the value must not depend on where the sources lie, and any edit
// of a call, an argument list or a record must change it.
#include "wire/interface_hash.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <unistd.h>

namespace qel::wire {
namespace {

namespace fs = std::filesystem;

class InterfaceHashTest : public testing::Test {
protected:
    void SetUp() override
    {
        m_root = fs::temp_directory_path() /
                 ("qel-interface-hash-" + std::to_string(::getpid()) + "-" +
                  testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(m_root);
        fs::create_directories(m_root / "bridge");
        for (const char* folder : {"include", "src", "cmake"}) {
            fs::copy(fs::path(QEL_BRIDGE_SOURCE_DIR) / folder, m_root / "bridge" / folder,
                     fs::copy_options::recursive);
        }
    }

    void TearDown() override { fs::remove_all(m_root); }

    // Runs the generator and returns the constant from the header it wrote.
    std::string generated_value()
    {
        const fs::path header = m_root / "interface_hash.h";
        const std::string command = std::string("'") + QEL_CMAKE_COMMAND + "' -DROOT='" +
                                    (m_root / "bridge").string() + "' -DOUT='" + header.string() +
                                    "' -P '" +
                                    (m_root / "bridge/cmake/interface_hash.cmake").string() + "'";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        std::ifstream in(header);
        std::stringstream text;
        text << in.rdbuf();
        const std::string content = text.str();
        const auto start = content.find("kInterfaceHash = ");
        if (start == std::string::npos) return "(no constant in " + header.string() + ")";
        const auto value_start = start + std::strlen("kInterfaceHash = ");
        return content.substr(value_start, content.find(';', value_start) - value_start);
    }

    void append(const char* relative, const std::string& text)
    {
        std::ofstream(m_root / "bridge" / relative, std::ios::app) << text;
    }

    fs::path m_root;
};

TEST_F(InterfaceHashTest, SameSourcesGiveTheValueTheBuildUses)
{
    EXPECT_EQ(generated_value(), std::to_string(kInterfaceHash));
}

TEST_F(InterfaceHashTest, EveryInterfaceSourceTakesPart)
{
    const char* sources[] = {"include/qel_bridge.h", "src/wire/records.h", "src/wire/call_args.cpp",
                             "src/wire/call_table.h"};
    std::string previous = generated_value();
    for (const char* source : sources) {
        append(source, "\n// changed\n");
        const std::string changed = generated_value();
        EXPECT_NE(changed, previous) << source;
        previous = changed;
    }
}

} // namespace
} // namespace qel::wire
