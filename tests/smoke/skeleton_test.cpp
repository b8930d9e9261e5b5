/*
 * Checks that an i/hd folder exists under the ASSET_ROOT directory.
 */
#include <gtest/gtest.h>

#include <filesystem>

TEST(Skeleton, AssetFoldersAreGenerated) {
    EXPECT_TRUE(std::filesystem::is_directory(std::string(ASSET_ROOT) + "/i/hd"));
}
