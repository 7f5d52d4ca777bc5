// Pack imports end to end: the real orvane-cmd on a temporary data folder, one process per command.
#include "bridge/records/mods.hpp"
#include "orvane_cmd_runner.hpp"
#include "zip_writer.hpp"

#include <orvane/core/paths.hpp>
#include <orvane/minecraft/instances.hpp>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <set>
#include <string>

using namespace orvane;
using namespace orvane::launcher;
namespace fs = std::filesystem;

namespace {

constexpr std::size_t mib = 1024 * 1024;
constexpr std::size_t cut_off_blocks = 2048; // 512-byte blocks: every file the run writes stops at 1 MiB.

using ModpackCmd = launcher::testing::OrvaneCmdTest;
using launcher::testing::incompressible;
using launcher::testing::listing;

// A pack install cut off half-way used to leave its folder under the instance's id, with instance.json and part of
// its files: a new database listed it as an instance with mods missing. It is now built under a name that no
// listing takes, and the next start removes it.
TEST_F(ModpackCmd, AKilledPackInstallLeavesNoInstanceAndTheNextStartRemovesWhatItWrote)
{
    auto const pack = m_dir.path() / "kill.mrpack";
    orvane::testing::write_zip(pack, { { "modrinth.index.json",
                                         R"({"formatVersion":1,"game":"minecraft","name":"Kill Pack","files":[],)"
                                         R"("dependencies":{"minecraft":"1.20.1","fabric-loader":"0.16.5"}})" },
                                       { "overrides/mods/big.jar", incompressible(3 * mib) } });
    auto const arguments = fmt::format(R"({{"path":"{}","name":null}})", pack.string());
    run_cut_off("modpack_import", arguments, cut_off_blocks);
    auto const instances = m_data / "instances";
    auto const left = listing(instances);
    ASSERT_FALSE(left.empty());
    for (auto const& name : left)
        EXPECT_TRUE(name.starts_with('.')) << name << " looks like an instance";

    // A fresh database lists the instance folders again.
    auto const database = core::DataLayout { m_data }.database_path();
    for (auto const* suffix : { "", "-wal", "-shm" })
        fs::remove(database.string() + suffix);
    EXPECT_TRUE(resolved<std::vector<minecraft::Instance>>("instances_list", "{}").empty());
    EXPECT_TRUE(listing(instances).empty());

    auto const installed = resolved<ModpackResult>("modpack_import", arguments);
    EXPECT_EQ(listing(instances), std::set<std::string> { installed.instance_id });
    EXPECT_EQ(resolved<std::vector<minecraft::Instance>>("instances_list", "{}").size(), 1U);
}

} // namespace
