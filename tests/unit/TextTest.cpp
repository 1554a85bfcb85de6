/*
 * Checks that NativePath turns every backslash in a path into a folder separator.
 */
#include "toolkit/Text.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace toolkit;

namespace {

TEST(TextTest, EveryBackslashIsAFolderSeparator)
{
    EXPECT_EQ(std::filesystem::path(NativePath("a\\b\\c.mid")), std::filesystem::path("a") / "b" / "c.mid");
}

}
