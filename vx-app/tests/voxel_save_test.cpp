/*
 * Checks the garden's save from text to disk: the exact bytes write_voxels produces, what
 * parse_voxels accepts and how it words its errors, and how load_voxels and save_voxels treat
 * missing, oversized, unsound or blocked files. The layers are tested apart because they refuse
 * different things: the parser looks at form only, and version, size and foundation are checked on
 * loading. The last tests cover the folder lock that keeps a second copy of the game out. Tests
 * that touch the disk work in a temporary folder of their own.
 */
#include "voxel_save.hpp"

#include "temp_dir.hpp"

#include <orvane/core/file_io.hpp>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>

using namespace orvane;
using namespace orvane::voxmere;
using vx_world::Voxels;

namespace {

// Gathers the writer's many small writes, one per token, into one string, so the text can be
// compared without a file. It never reports a failure.
class StringWriter final : public core::ByteWriter {
public:
    Status write(std::string_view bytes) override
    {
        text.append(bytes);
        // An empty Status means success.
        return {};
    }
    std::string text;
};

std::string written(Voxels const& grid)
{
    StringWriter writer;
    // EXPECT and not ASSERT: a fatal assertion returns without a value, which a function returning
    // a string does not allow.
    EXPECT_TRUE(write_voxels(grid, writer));
    return writer.text;
}

// A comma-separated list without its brackets: the first 289 cells, the foundation, get `first`
// and the others `rest`. Both must be finished JSON, with any quotes included. The count is free,
// so a test can ask for one cell too few or too many.
std::string cells_json(std::size_t count, std::string_view first, std::string_view rest)
{
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0)
            text += ',';
        text += i < 289 ? first : rest;
    }
    return text;
}

void write_file(std::filesystem::path const& path, std::string const& bytes)
{
    // The stream is a temporary, so the file is closed, with its bytes written, before the next
    // statement reads it. Opening it this way also empties an older file.
    std::ofstream(path, std::ios::binary) << bytes;
}

TEST(WriteVoxels, WritesOneCompactLineInCellOrder)
{
    Voxels grid { 1, std::vector<std::uint8_t>(2890, vx_world::empty_cell) };
    for (std::size_t i = 0; i < 289; ++i)
        grid.blocks[i] = 0;
    // Index 433 = 289 + 8 x 17 + 8 is cell (8, 1, 8); 4 is the block named bloom.
    grid.blocks[433] = 4;
    grid.blocks[2000] = 77; // Not a block: written as null.
    std::string expected = R"({"version":1,"blocks":[)";
    for (std::size_t i = 0; i < 2890; ++i) {
        if (i > 0)
            expected += ',';
        expected += i < 289 ? "\"slate\"" : i == 433 ? "\"bloom\"" : "null";
    }
    expected += "]}";
    EXPECT_EQ(written(grid), expected);
}

TEST(ParseVoxels, RoundTripsEveryBlockAndTheEmptyCell)
{
    auto grid = vx_world::fill_garden_grid();
    // The six cells after the foundation take the values 0 to 4 and then empty: index 291 gets 2,
    // index 294 is empty. So each block name goes through the writer and the reader at least once.
    for (std::size_t i = 289; i < 289 + 6; ++i)
        grid.blocks[i] = i - 289 < 5 ? static_cast<std::uint8_t>(i - 289) : vx_world::empty_cell;
    auto const back = parse_voxels(written(grid));
    ASSERT_TRUE(back) << back.error().message();
    EXPECT_EQ(*back, grid);
}

TEST(ParseVoxels, AcceptsTheReadersFormsAndRefusesWhatItMust)
{
    // A grid of the full size with a slate foundation, used for the object form and the array
    // form.
    auto const nulls = cells_json(2890, "\"slate\"", "null");
    struct Case {
        std::string text;
        std::string error; // Empty: accepted.
    };
    // Short or empty block lists pass here, since the parser does not check the size. The column
    // counts characters from 1 up to the last one read: in the first version error, 1.5 takes up
    // columns 12 to 14. 256 is the first integer that no longer fits in a byte.
    Case const cases[] = {
        { R"({"blocks":[)" + nulls + R"(],"version":1,"extra":{"a":[1]}})", "" },
        { R"([1,[)" + nulls + "]]", "" },
        { R"({"version":1,"blocks":[{"sand":null}]})", "" },
        { R"({"version":1.5,"blocks":[]})", "invalid type: floating point `1.5`, expected u8 at line 1 column 14" },
        { R"({"version":256,"blocks":[]})", "invalid value: integer `256`, expected u8 at line 1 column 14" },
        { R"({"version":1})", "missing field `blocks` at line 1 column 13" },
        { R"({})", "missing field `version` at line 1 column 2" },
        { R"({"version":1,"version":1,"blocks":[]})", "duplicate field `version` at line 1 column 22" },
        { R"([1])", "invalid length 1, expected struct Voxels with 2 elements at line 1 column 3" },
        { R"({"version":1,"blocks":["Slate"]})", "unknown variant `Slate`, expected one of `slate`, `sand`, `moss`, `clay`, `bloom` at line 1 column 30" },
        { R"({"version":1,"blocks":["stone"]})", "unknown variant `stone`, expected one of `slate`, `sand`, `moss`, `clay`, `bloom` at line 1 column 30" },
        { R"({"version":1,"blocks":[1]})", "invalid type: integer `1`, expected enum GardenBlock at line 1 column 24" },
        { R"({"version":1,"blocks":{}})", "invalid type: map, expected a sequence at line 1 column 22" },
        { R"({"version":1,"blocks":[],})", "trailing comma at line 1 column 26" },
    };
    for (auto const& c : cases) {
        auto const parsed = parse_voxels(c.text);
        // The message after << is built only when the check fails, so error() is not called on a
        // good result.
        if (c.error.empty())
            EXPECT_TRUE(parsed) << c.text.substr(0, 40) << ": " << parsed.error().message();
        else
            EXPECT_EQ(parsed ? std::string("accepted") : parsed.error().message(), c.error);
    }
    // The three ways to write a cell may be mixed in one list, and the tagged form gives the same
    // byte as the bare name.
    auto const tagged = parse_voxels(R"({"version":1,"blocks":[{"sand":null},null,"clay"]})");
    ASSERT_TRUE(tagged);
    EXPECT_EQ(tagged->blocks, (std::vector<std::uint8_t> { 1, vx_world::empty_cell, 3 }));
}

TEST(LoadVoxels, GivesTheDefaultGardenWithoutWritingAndRefusesBadFiles)
{
    orvane::testing::TempDir dir;
    auto const save = dir.path() / "world.json";
    auto const fresh = load_voxels(save);
    ASSERT_TRUE(fresh);
    EXPECT_EQ(*fresh, vx_world::fill_garden_grid());
    // Loading alone must not create the save; the file first appears with an edit.
    EXPECT_FALSE(std::filesystem::exists(save));

    auto const valid = written(vx_world::fill_garden_grid());
    // Trailing spaces are valid JSON, so this text is exactly at the limit of 65,536 bytes and
    // still loads; one more space is refused for its size.
    auto const padded = valid + std::string(65'536 - valid.size(), ' ');
    struct Case {
        std::string bytes;
        std::string error; // Empty: loads.
    };
    // The two grids miss 2890 cells by one on either side. The version 2 case also has no blocks,
    // yet reports the version, so the version is checked before the dimensions.
    Case const cases[] = {
        { padded, "" },
        { padded + " ", "The world save is too large." },
        { R"({"version":1,"blocks":[)" + cells_json(2889, "\"moss\"", "null") + "]}",
          "The world dimensions or foundation are invalid." },
        { R"({"version":1,"blocks":[)" + cells_json(2891, "\"moss\"", "null") + "]}",
          "The world dimensions or foundation are invalid." },
        { R"({"version":2,"blocks":[]})", "Unsupported Voxmere save version." },
        // Voxmere Tarrow's save: its keys are skipped and blocks is missing.
        { R"({"version":1,"seed":42,"player":[1.0,2.0,3.0],"edits":[],"inventory":[]})",
          "missing field `blocks` at line 1 column 72" },
    };
    for (auto const& c : cases) {
        write_file(save, c.bytes);
        auto const loaded = load_voxels(save);
        if (c.error.empty())
            EXPECT_TRUE(loaded) << loaded.error().message();
        else
            EXPECT_EQ(loaded ? std::string("loaded") : loaded.error().message(), c.error);
    }
    auto hole = vx_world::fill_garden_grid();
    // Index 288 is the foundation's last cell, (16, 0, 16). The grid has the right size and
    // parses, so only the check of the foundation can refuse it.
    hole.blocks[288] = vx_world::empty_cell;
    write_file(save, written(hole));
    ASSERT_FALSE(load_voxels(save));
    EXPECT_EQ(load_voxels(save).error().message(), "The world dimensions or foundation are invalid.");

    std::filesystem::remove(save);
    // Something that is there but is not a file is an error, unlike a missing save, which gives
    // the default garden.
    std::filesystem::create_directory(save);
    ASSERT_FALSE(load_voxels(save));
    EXPECT_EQ(load_voxels(save).error().message(), "The world save must be a regular file.");
}

TEST(SaveVoxels, ReplacesTheFileWholeAndKeepsItOnFailure)
{
    orvane::testing::TempDir dir;
    auto const save = dir.path() / "world.json";
    auto grid = vx_world::fill_garden_grid();
    // The last cell of the grid, (16, 9, 16), so a list cut short at its end would show up.
    grid.blocks[2889] = 3;
    ASSERT_TRUE(save_voxels(save, grid));
    auto const back = load_voxels(save);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, grid);

    // A folder in the file's place: the rename fails, nothing is left behind and the folder stays.
    std::filesystem::remove(save);
    // The inner folder gives the check below something to find: had the save cleared the folder
    // away, it would be gone.
    std::filesystem::create_directories(save / "inside");
    EXPECT_FALSE(save_voxels(save, grid));
    EXPECT_TRUE(std::filesystem::is_directory(save / "inside"));
    // Only the folder named world.json may remain here; a second entry would be the temporary
    // file.
    std::size_t entries = 0;
    for ([[maybe_unused]] auto const& entry : std::filesystem::directory_iterator(dir.path()))
        ++entries;
    EXPECT_EQ(entries, 1U) << "the temporary file was left behind";

    // A bare file name has no parent folder to put the temporary file in, so the save is refused.
    auto const no_folder = save_voxels("world.json", grid);
    ASSERT_FALSE(no_folder);
    EXPECT_EQ(no_folder.error().message(), "The save directory is missing.");
}

TEST(LockWorldFolder, KeepsASecondCopyOff)
{
    orvane::testing::TempDir dir;
    // This result must live to the end of the test, as it owns the open lock file.
    auto const first = core::lock_world_folder(dir.path() / "Voxmere");
    ASSERT_TRUE(first) << first.error().message();
    EXPECT_EQ(first->save_path, dir.path() / "Voxmere" / "world.json");
    // A wait of zero gives one try and an immediate answer. The lock also shuts out a second
    // attempt from the same process, which is what lets one test play both copies.
    auto const second = core::lock_world_folder(dir.path() / "Voxmere", std::chrono::milliseconds(0));
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error().message(), "Could not lock the world: lock acquisition failed because the operation would block");
}

// A copy that is closing holds the lock a moment longer: the start waits for it within its bound.
TEST(LockWorldFolder, WaitsForAHolderThatLetsGo)
{
    orvane::testing::TempDir dir;
    auto first = core::lock_world_folder(dir.path() / "Voxmere");
    ASSERT_TRUE(first) << first.error().message();
    std::thread closing([&first] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        // Giving up the lock file releases the lock while the main thread is waiting below. The
        // main thread leaves `first` alone until the join.
        first->lock_file.reset();
    });
    // The bound is far longer than the 100 ms hold, so a slow machine does not fail the test.
    auto const second = core::lock_world_folder(dir.path() / "Voxmere", std::chrono::minutes(1));
    // Joined before the check, because destroying a thread that is still joinable ends the
    // program.
    closing.join();
    EXPECT_TRUE(second) << second.error().message();
}

// The lock file is opened where the world lies, never through a link: a dangling one would have the game create
// its target anywhere. Nor is anything but a regular file waited on.
TEST(LockWorldFolder, RefusesALinkOrAnythingButARegularFile)
{
    orvane::testing::TempDir dir;
    auto const data = dir.path() / "Voxmere";
    auto const outside = dir.path() / "outside";
    std::filesystem::create_directories(outside);
    // Known content behind the second link, to show afterwards that the refused lock did not empty
    // or change its target.
    ASSERT_TRUE(core::write_file_bytes(outside / "kept", "kept"));
    struct Case {
        std::string label;
        std::function<void()> arrange;
    };
    for (auto const& c : std::vector<Case> {
             { "dangling link", [&] { std::filesystem::create_symlink(outside / "created", data / "world.lock"); } },
             { "link to a file", [&] { std::filesystem::create_symlink(outside / "kept", data / "world.lock"); } },
             { "FIFO", [&] { ASSERT_EQ(::mkfifo((data / "world.lock").c_str(), 0600), 0); } },
         }) {
        SCOPED_TRACE(c.label);
        // Each case starts with an empty data folder. remove_all deletes a link itself and not its
        // target, so the files outside survive from case to case.
        std::filesystem::remove_all(data);
        std::filesystem::create_directories(data);
        c.arrange();
        auto const lock = core::lock_world_folder(data, std::chrono::milliseconds(0));
        ASSERT_FALSE(lock);
        EXPECT_EQ(lock.error().message(), "The world lock must be a regular file.");
        EXPECT_FALSE(std::filesystem::exists(outside / "created"));
        // A file that cannot be read becomes an empty string here and fails the comparison as
        // well.
        EXPECT_EQ(core::read_file_bytes(outside / "kept").value_or(""), "kept");
    }
}

} // namespace
