/*
 * Checks that assets stored under their hashes are laid out under their real names for old game
 * versions. The fixture stores objects in a temporary data folder and fills the index that
 * lay_out_assets then reads. The tests look at the resulting files, at a repeated run, at several
 * processes working in one folder, and at indexes that must be refused.
 */
#include "child_processes.hpp"
#include "file_text.hpp"
#include "temp_dir.hpp"

#include <orvane/core/digest.hpp>
#include <orvane/core/error.hpp>
#include <orvane/core/file_io.hpp>
#include <orvane/minecraft/asset_layout.hpp>

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <sys/stat.h>

using namespace orvane;
using namespace orvane::minecraft;
using orvane::testing::file_text;
namespace fs = std::filesystem;

namespace {

class LayOutAssets : public ::testing::Test {
protected:
    // Stores `body` as a downloaded object and names it `path` in the index.
    void object(std::string const& path, std::string const& body)
    {
        // An object lies in a folder named by the first two digits of its hash, so equal bodies
        // stored under different names end up as one stored file. A failed ASSERT here leaves only
        // this helper, not the test that called it.
        auto const hash = core::sha1_hex(body);
        auto const stored = layout.asset_objects_dir() / hash.substr(0, 2) / hash;
        ASSERT_TRUE(core::create_folders(stored.parent_path()));
        ASSERT_TRUE(core::write_file_bytes(stored, body));
        index.objects[path] = AssetObject { hash, body.size() };
    }

    // Equal numbers in one file system show that two paths reach the same file rather than a copy.
    // stat follows symbolic links, so such a link gives its target's number.
    static ino_t inode(fs::path const& file)
    {
        struct stat status {};
        return ::stat(file.c_str(), &status) == 0 ? status.st_ino : 0;
    }

    // The order of these members matters: layout is built from temp, and target from layout.
    orvane::testing::TempDir temp;
    core::DataLayout layout { temp.path() / "data" };
    fs::path target = legacy_assets_dir(layout);
    AssetIndex index;
};

} // namespace

TEST_F(LayOutAssets, PlacesEachObjectAtItsPathAndReplacesWhatIsStale)
{
    object("sounds/step/grass1.ogg", "grass");
    object("lang/en_US.lang", "language");
    object("sounds/step/grass2.ogg", "grass"); // Two names, one object.
    index.objects["broken"] = AssetObject { "zz", 1 }; // Skipped, as the download plan skips it.
    // A file with other contents already has this name, so the run must replace it and not take it
    // as being in place.
    ASSERT_TRUE(core::create_folders(target / "lang"));
    ASSERT_TRUE(core::write_file_bytes(target / "lang" / "en_US.lang", "an older language file"));

    ASSERT_TRUE(lay_out_assets(index, layout, target));
    EXPECT_EQ(target, layout.assets_dir() / "virtual" / "legacy");
    EXPECT_EQ(file_text(target / "sounds/step/grass1.ogg"), "grass");
    EXPECT_EQ(file_text(target / "sounds/step/grass2.ogg"), "grass");
    EXPECT_EQ(file_text(target / "lang/en_US.lang"), "language");
    EXPECT_FALSE(fs::exists(target / "broken"));
    auto const& grass = index.objects.at("sounds/step/grass1.ogg").hash;
    EXPECT_EQ(inode(target / "sounds/step/grass1.ogg"),
              inode(layout.asset_objects_dir() / grass.substr(0, 2) / grass));

    // A second run finds everything in place and leaves no temporary file behind.
    ASSERT_TRUE(lay_out_assets(index, layout, target));
    // Three files are expected: two names for the grass object and one language file. Only the
    // file name is searched for tmp, since the folder above may contain that text itself.
    std::size_t files = 0;
    for (auto const& entry : fs::recursive_directory_iterator(target)) {
        files += entry.is_regular_file() ? 1 : 0;
        EXPECT_EQ(entry.path().filename().string().find("tmp"), std::string::npos) << entry.path();
    }
    EXPECT_EQ(files, 3u);
}

// Two installs of one old version in two programs lay out the same assets at once. With one fixed temporary name
// for each file, one program removed the other's before its rename, which then failed.
TEST_F(LayOutAssets, ProgramsLayingOutTheSameAssetsAtOnceAllSucceed)
{
    // Each body differs, so there are 300 separate objects and as many names for the processes to
    // compete for.
    for (int i = 0; i < 300; ++i)
        object(fmt::format("sounds/step/{}.ogg", i), fmt::format("sound {}", i));
    // The outer function ignores the process number, so all four processes do the same work on the
    // same target. Each counts as succeeded only if its whole layout succeeded.
    auto const succeeded = orvane::testing::run_in_processes(4, [&](int) -> orvane::testing::ChildWork {
        return [&] { return lay_out_assets(index, layout, target).has_value(); };
    });
    EXPECT_EQ(succeeded, 4);
    for (auto const& entry : fs::recursive_directory_iterator(target))
        EXPECT_EQ(entry.path().filename().string().find("tmp"), std::string::npos) << entry.path();
    EXPECT_EQ(file_text(target / "sounds/step/299.ogg"), "sound 299");
}

TEST_F(LayOutAssets, RefusesAnEscapingPathOrAMissingObject)
{
    // This name sorts before the escaping one. A layout that checked each path just before placing
    // it would already have placed this file, so all paths have to be checked first.
    object("a/first.ogg", "first");
    object("sounds/../../../escape.ogg", "escape"); // Checked after a good name.
    auto const escaping = lay_out_assets(index, layout, target);
    ASSERT_FALSE(escaping);
    EXPECT_EQ(escaping.error().kind(), core::ErrorKind::PathTraversal);
    EXPECT_FALSE(fs::exists(target / "a" / "first.ogg")) << "nothing is placed for an index with an escaping path";
    EXPECT_FALSE(fs::exists(temp.path() / "data" / "minecraft" / "escape.ogg"));

    index.objects.erase("sounds/../../../escape.ogg");
    // The hash is well formed, so this entry is not skipped like the broken one in the first test;
    // its absent object is an error that names the asset.
    index.objects["b/never.ogg"] = AssetObject { core::sha1_hex("never downloaded"), 16 };
    auto const missing = lay_out_assets(index, layout, target);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), core::CoreError::not_found("asset b/never.ogg was not downloaded"));
}

// Each flag is read on its own and stays false when the document leaves it out.
TEST(AssetIndexFlags, ReadTheLegacyLayouts)
{
    auto const legacy = parse_asset_index(R"({"virtual": true, "objects": {}})");
    ASSERT_TRUE(legacy);
    EXPECT_TRUE(legacy->virtual_layout);
    EXPECT_FALSE(legacy->map_to_resources);
    auto const oldest = parse_asset_index(R"({"map_to_resources": true, "objects": {}})");
    ASSERT_TRUE(oldest);
    EXPECT_TRUE(oldest->map_to_resources);
    EXPECT_FALSE(oldest->virtual_layout);
}
