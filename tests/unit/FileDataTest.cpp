// Reading a whole file through the platform's own safe reader: what it
// returns for plain files at and around the bound, and what it refuses. The
// POSIX-only kinds of file (pipes, devices, sockets) are in PictureFileTest.
#include "toolkit/FileData.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

constexpr std::size_t Bound = 1000;

class FileDataTest : public testing::Test {
protected:
    void SetUp() override
    {
        m_folder = fs::temp_directory_path() / ("whiteout-filedata-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
        fs::create_directories(m_folder);
    }
    void TearDown() override { fs::remove_all(m_folder); }

    std::string Write(const std::string& name, std::size_t size)
    {
        const fs::path path = m_folder / name;
        std::ofstream file(path, std::ios::binary);
        for (std::size_t i = 0; i < size; ++i)
            file.put(char(i * 7));
        return path.string();
    }
    std::string PathOf(const std::string& name) const { return (m_folder / name).string(); }

    fs::path m_folder;
};

TEST_F(FileDataTest, ReadsPlainFilesUpToTheBoundExactly)
{
    for (const std::size_t size : { std::size_t(0), std::size_t(1), Bound - 1, Bound }) {
        const auto content = toolkit::ReadRegularFile(Write("file", size), Bound);
        ASSERT_TRUE(content.has_value()) << size << " bytes";
        ASSERT_EQ(content->size(), size);
        for (std::size_t i = 0; i < size; ++i)
            ASSERT_EQ((*content)[i], std::uint8_t(i * 7)) << "byte " << i;
    }
}

TEST_F(FileDataTest, RefusesWhatIsNotAPlainFileWithinTheBound)
{
    fs::create_directory(m_folder / "folder");
    const std::string overBound = Write("large", Bound + 1);
    for (const std::string& path : { PathOf("missing"), PathOf("missing-folder/file"), PathOf("folder"), overBound })
        EXPECT_FALSE(toolkit::ReadRegularFile(path, Bound).has_value()) << path;
}

}
