#include "deep_tree.hpp"
#include "temp_dir.hpp"

#include <orvane/core/disk_space.hpp>
#include <orvane/core/folder_copy.hpp>
#include <orvane/core/tree_listing.hpp>
#include <orvane/core/tree_removal.hpp>
#include <orvane/core/unique_fd.hpp>

#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <map>
#include <string>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

using namespace orvane;
namespace fs = std::filesystem;

using orvane::testing::DeepTreeRemoval;
using orvane::testing::make_deep_tree;

namespace {

// Opens and closes a file as fast as it can while it lives: a number a walk closes is taken again at once, as the
// launcher's other threads do, so a walk that kept a number from before reaches another file or none.
class DescriptorChurn {
public:
    DescriptorChurn()
        : m_thread([](std::stop_token const& stop) {
            while (!stop.stop_requested())
                core::UniqueFd(::open("/dev/null", O_RDONLY | O_CLOEXEC)).reset();
        })
    {
    }

private:
    std::jthread m_thread;
};

// What the file at the bottom of a deep tree at `root` holds; empty when it cannot be read.
std::string deepest_file_text(fs::path const& root, int levels)
{
    auto const folder = orvane::testing::open_deepest(root, levels);
    core::UniqueFd const file(::openat(folder.get(), "level.dat", O_RDONLY | O_CLOEXEC));
    std::string text(64, '\0');
    auto const read = file.valid() ? ::read(file.get(), text.data(), text.size()) : -1;
    text.resize(read > 0 ? static_cast<std::size_t>(read) : 0);
    return text;
}

} // namespace

// The walks hold a bounded window of folders open and reopen the ones above through "..". Each level kept the
// number of the folder below it; a deeper level closed that folder and opened it again under whatever number was
// free, and the way back up used a number closed by then or another file's. Beside a thread opening and closing
// files, a 120-level listing failed 67 runs of 100, its copy every run, its removal 83, a 40-level copy 89.
TEST(TreeWalks, DeepTreesAreWalkedWhileAnotherThreadOpensAndClosesFiles)
{
    constexpr int runs = 100;
    orvane::testing::TempDir dir;
    DescriptorChurn const churn;
    for (int const levels : { 40, 120 }) {
        SCOPED_TRACE(::testing::Message() << levels << " levels");
        auto const tree = dir.path() / ("tree-" + std::to_string(levels));
        ASSERT_TRUE(make_deep_tree(tree, levels));
        std::map<std::string, int> failed;
        std::map<std::string, std::string> first_failure;
        auto const count = [&](std::string const& walk, Status const& walked) {
            if (!walked && failed[walk]++ == 0)
                first_failure[walk] = walked.error().message();
        };
        auto const missed = [](char const* what) { return fail(core::CoreError::other(what)); };
        for (int run = 0; run < runs; ++run) {
            auto const copy = dir.path() / ("copy-" + std::to_string(run));
            count("listing", [&]() -> Status {
                auto const listed = ORVANE_TRY(core::list_tree(tree));
                return listed.size() == levels + 1U ? Status {} : missed("the listing missed entries");
            }());
            count("copy", [&]() -> Status {
                ORVANE_TRY(core::copy_tree_as_it_is(tree, copy, {}));
                return deepest_file_text(copy, levels) == orvane::testing::deep_file_text
                    ? Status {}
                    : missed("the copy misses the deepest file");
            }());
            count("removal", [&]() -> Status {
                ORVANE_TRY(core::remove_tree(copy));
                return fs::exists(fs::symlink_status(copy)) ? missed("the removal left the copy") : Status {};
            }());
        }
        for (auto const& [walk, times] : failed)
            ADD_FAILURE() << walk << " failed " << times << " of " << runs << " runs, first: " << first_failure[walk];
        EXPECT_TRUE(core::remove_tree(tree));
    }
}

// The listing, the room sum and the removal called a few functions a level, so a deep enough tree overflowed the
// stack: 5,000 levels crashed the room sum, and under AddressSanitizer 1,100 levels did. Each walk keeps its levels
// in a list of its own; 10,000 levels (far past PATH_MAX) go with the default stack, under AddressSanitizer too.
TEST(TreeWalks, ATreeTenThousandLevelsDeepIsListedSummedCopiedAndRemoved)
{
    constexpr int levels = 10'000;
    orvane::testing::TempDir dir;
    auto const tree = dir.path() / "tree";
    auto const copy = dir.path() / "copy";
    DeepTreeRemoval const tree_removal(tree);
    DeepTreeRemoval const copy_removal(copy);
    ASSERT_TRUE(make_deep_tree(tree, levels));

    {
        auto const listed = core::list_tree(tree);
        ASSERT_TRUE(listed) << listed.error().message();
        EXPECT_EQ(listed->size(), levels + 1U);
        EXPECT_EQ(listed->back().kind, core::TreeEntryKind::File);
        EXPECT_EQ(listed->back().relative.size(), 2U * levels + std::string("level.dat").size());
    }
    auto const room = core::room_for_tree(tree, 4096);
    ASSERT_TRUE(room) << room.error().message();
    EXPECT_EQ(room->entries, levels + 2U); // The root, every level and the file.
    {
        auto const copied = core::copy_tree_as_it_is(tree, copy, {});
        ASSERT_TRUE(copied) << copied.error().message();
        EXPECT_EQ(copied->size(), levels + 1U);
    }
    EXPECT_EQ(deepest_file_text(copy, levels), orvane::testing::deep_file_text);

    for (auto const& root : { tree, copy }) {
        auto const removed = core::remove_tree(root);
        EXPECT_TRUE(removed) << removed.error().message();
        EXPECT_FALSE(fs::exists(fs::symlink_status(root))) << root;
    }
}
