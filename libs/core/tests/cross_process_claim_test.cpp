// Two claims here are two opens of one lock file, which flock keeps apart just as it keeps two processes apart.
#include "temp_dir.hpp"

#include <orvane/core/cross_process_claim.hpp>
#include <orvane/core/process.hpp>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

using namespace orvane::core;
namespace fs = std::filesystem;

namespace {

class CrossProcessClaimTest : public ::testing::Test {
protected:
    orvane::Result<CrossProcessClaim::Attempt> claim(ClaimedThing thing, std::string_view id, ClaimPurpose purpose) const
    {
        return CrossProcessClaim::try_take(m_layout, thing, id, purpose);
    }

    // Taken and let go at once.
    bool granted(ClaimedThing thing, std::string_view id, ClaimPurpose purpose) const
    {
        auto const taken = claim(thing, id, purpose);
        return taken && *taken;
    }

    std::vector<fs::path> claim_files() const
    {
        std::vector<fs::path> files;
        for (auto const& entry : fs::directory_iterator(m_layout.claims_dir()))
            files.push_back(entry.path());
        return files;
    }

    orvane::testing::TempDir m_dir;
    DataLayout m_layout { m_dir.path() / "data" };
};

} // namespace

// A second delete that was granted found the folder already set aside and only unlisted the thing; a launch that
// was granted started a game in a folder being moved; a delete that was granted while a game ran moved the folder
// from under it, or a delete told "busy" could not say that the thing runs.
TEST_F(CrossProcessClaimTest, ADeleteKeepsEveryOtherClaimOfItsThingOutAndSaysWhatHoldsIt)
{
    struct Case {
        std::string_view meeting;
        std::vector<ClaimPurpose> held;
        ClaimPurpose tried;
        std::optional<ClaimHolder> refused_by; // nullopt: granted.
    };
    Case const cases[] = {
        { "a delete meets a delete", { ClaimPurpose::Delete }, ClaimPurpose::Delete, ClaimHolder::Delete },
        { "a change meets a delete", { ClaimPurpose::Delete }, ClaimPurpose::Use, ClaimHolder::Delete },
        { "a run meets a delete", { ClaimPurpose::Delete }, ClaimPurpose::Run, ClaimHolder::Delete },
        { "a delete meets a change", { ClaimPurpose::Use }, ClaimPurpose::Delete, ClaimHolder::Users },
        { "a delete meets a run", { ClaimPurpose::Run }, ClaimPurpose::Delete, ClaimHolder::Run },
        { "a delete meets a run and a change", { ClaimPurpose::Run, ClaimPurpose::Use }, ClaimPurpose::Delete,
          ClaimHolder::Users },
        { "a change meets a change", { ClaimPurpose::Use }, ClaimPurpose::Use, std::nullopt },
        { "a change meets a run", { ClaimPurpose::Run }, ClaimPurpose::Use, std::nullopt },
        { "a run meets a run", { ClaimPurpose::Run }, ClaimPurpose::Run, std::nullopt },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.meeting);
        std::vector<CrossProcessClaim> held;
        for (auto const purpose : c.held) {
            auto taken = claim(ClaimedThing::Instance, "alpha", purpose);
            ASSERT_TRUE(taken && *taken);
            held.push_back(std::move(**taken));
        }
        auto const tried = claim(ClaimedThing::Instance, "alpha", c.tried);
        ASSERT_TRUE(tried) << tried.error().message();
        EXPECT_EQ(tried->has_value(), !c.refused_by);
        if (c.refused_by && !*tried) {
            EXPECT_EQ(tried->error(), *c.refused_by);
        }
    }

    // Held alone, a claim covers its own thing only, and only while it lives.
    {
        auto const held = claim(ClaimedThing::Instance, "alpha", ClaimPurpose::Delete);
        ASSERT_TRUE(held && *held);
        EXPECT_TRUE(granted(ClaimedThing::Server, "alpha", ClaimPurpose::Delete));
        EXPECT_TRUE(granted(ClaimedThing::Instance, "beta", ClaimPurpose::Delete));
    }
    EXPECT_TRUE(granted(ClaimedThing::Instance, "alpha", ClaimPurpose::Delete));
}

// A game keeps running when the launcher that started it ends: shared with it, the run lock stays held by the game
// alone, and a delete is refused until the game has ended.
TEST_F(CrossProcessClaimTest, ARunLockSharedWithAChildLastsUntilTheChildEnds)
{
    auto const release = m_dir.path() / "release";
    std::optional<ChildProcess> child;
    {
        auto run = claim(ClaimedThing::Server, "alpha", ClaimPurpose::Run);
        ASSERT_TRUE(run && *run);
        ASSERT_GE((*run)->run_lock_descriptor(), 0);
        auto use = claim(ClaimedThing::Server, "alpha", ClaimPurpose::Use);
        ASSERT_TRUE(use && *use);
        EXPECT_EQ((*use)->run_lock_descriptor(), -1);
        auto started = spawn_process({
            .program = "/bin/sh",
            .args = { "-c", "while [ ! -e \"$0\" ]; do sleep 0.02; done", release.string() },
            .inherited_descriptors = { (*run)->run_lock_descriptor() },
        });
        ASSERT_TRUE(started) << started.error().message();
        child = std::move(*started);
    }
    auto const refused = claim(ClaimedThing::Server, "alpha", ClaimPurpose::Delete);
    ASSERT_TRUE(refused);
    EXPECT_FALSE(*refused);
    if (!*refused) {
        EXPECT_EQ(refused->error(), ClaimHolder::Run);
    }

    { std::ofstream(release) << ""; }
    auto const ended = child->wait_for(std::chrono::seconds(60));
    ASSERT_TRUE(ended && *ended);
    EXPECT_TRUE(granted(ClaimedThing::Server, "alpha", ClaimPurpose::Delete));
}

TEST_F(CrossProcessClaimTest, NoIdNamesAFileOutsideTheClaimsFolder)
{
    std::string_view const ids[] = { "../../outside", "a/b", "/etc/passwd", "..", "" };
    for (auto const id : ids) {
        SCOPED_TRACE(id);
        auto const taken = claim(ClaimedThing::Server, id, ClaimPurpose::Delete);
        ASSERT_TRUE(taken && *taken);
    }
    auto const files = claim_files();
    EXPECT_EQ(files.size(), 2 * std::size(ids)); // A use lock and a run lock each.
    for (auto const& file : files)
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(file))) << file;
    auto const only = [](fs::path const& folder) { return std::vector<fs::path>(fs::directory_iterator(folder), {}); };
    EXPECT_EQ(only(m_dir.path()), std::vector { m_layout.root });
    EXPECT_EQ(only(m_layout.root), std::vector { m_layout.root / "db" });
    EXPECT_EQ(only(m_layout.root / "db"), std::vector { m_layout.claims_dir() });
}

// Another program may put something at a claim's name: a link is never followed (what it leads to is never made),
// a FIFO never waited on, and neither is taken for the claim.
TEST_F(CrossProcessClaimTest, TakesNothingButARegularFileAtTheClaimsName)
{
    ASSERT_TRUE(claim(ClaimedThing::Instance, "alpha", ClaimPurpose::Delete));
    auto const file = claim_files().at(0);
    auto const target = m_dir.path() / "made-through-a-link";
    struct Case {
        std::string_view planted;
        void (*plant)(fs::path const& at, fs::path const& target);
    };
    Case const cases[] = {
        { "link", [](fs::path const& at, fs::path const& leads_to) { fs::create_symlink(leads_to, at); } },
        { "fifo", [](fs::path const& at, fs::path const&) { ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0); } },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.planted);
        fs::remove(file);
        c.plant(file, target);
        auto const taken = claim(ClaimedThing::Instance, "alpha", ClaimPurpose::Delete);
        ASSERT_FALSE(taken);
        EXPECT_EQ(taken.error().kind(), ErrorKind::InvalidInput);
        EXPECT_FALSE(fs::exists(fs::symlink_status(target)));
    }

    // A file where the claims folder belongs: the claim fails naming it, and the file stays.
    fs::remove_all(m_layout.claims_dir());
    { std::ofstream(m_layout.claims_dir()) << "mine"; }
    auto const taken = claim(ClaimedThing::Server, "alpha", ClaimPurpose::Use);
    ASSERT_FALSE(taken);
    EXPECT_EQ(taken.error().kind(), ErrorKind::Io);
    EXPECT_EQ(taken.error().path(), m_layout.claims_dir());
    EXPECT_TRUE(fs::is_regular_file(m_layout.claims_dir()));
}
