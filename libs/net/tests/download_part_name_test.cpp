// What another program may leave or put at a download's `.part` name. The `.part` used to be opened a second time
// through links: a hard link there had the body appended to a file outside the data folder, and a link swapped in
// after the lock had that file overwritten and left the final name a link to it. Anything but a file of its own
// there used to block every later download until removed by hand; now only a folder does, as it may hold the
// player's files, and the failure names it.
#include "file_text.hpp"
#include "temp_dir.hpp"
#include "test_client.hpp"

#include <orvane/core/digest.hpp>
#include <orvane/net/download.hpp>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <utility>

using orvane::testing::file_text;
using orvane::testing::write_text;

namespace orvane::net {
namespace {

using fakes::RangeMode;
using fakes::Reply;
namespace fs = std::filesystem;

constexpr auto host = "piston-data.mojang.com";
constexpr auto url = "https://piston-data.mojang.com/client.jar";
constexpr std::string_view outside_text = "the player's own notes\n";

void make_socket(fs::path const& at)
{
    int const fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    ASSERT_LT(at.string().size(), sizeof address.sun_path);
    std::strcpy(address.sun_path, at.c_str());
    EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr const*>(&address), sizeof address), 0) << std::strerror(errno);
    ::close(fd); // The socket's name stays.
}

class DownloadPartName : public ::testing::Test {
protected:
    std::string const body = std::string(200'000, 'b') + "end";
    std::string const sha1 = core::sha1_hex(body);
    std::unique_ptr<fakes::FakeServer> server = testing::start_tls_fake({ host });
    testing::RetryLog retries;
    orvane::testing::TempDir temp;
    fs::path const outside = temp.path() / "outside.txt";
    fs::path const dest = temp.path() / "data" / "versions" / "client.jar";
    fs::path const part = part_path(dest);

    void SetUp() override
    {
        ASSERT_TRUE(server);
        auto reply = Reply::ok(body);
        reply.range = RangeMode::Honour;
        server->script("/client.jar", { reply });
        write_text(outside, outside_text);
        fs::create_directories(dest.parent_path());
    }

    DownloadItem item() const { return { url, dest, sha1, std::nullopt }; }

    void expect_outside_untouched() const
    {
        auto const text = file_text(outside);
        EXPECT_TRUE(text == outside_text) << "the outside file now holds " << text.size() << " bytes";
    }

    // The file under its final name is the body, in a file of its own; the outside file is untouched.
    void expect_installed_alone() const
    {
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dest)));
        EXPECT_EQ(core::sha1_hex(file_text(dest)), sha1);
        std::error_code ec;
        EXPECT_EQ(fs::hard_link_count(dest, ec), 1u);
        expect_outside_untouched();
        EXPECT_FALSE(fs::exists(fs::symlink_status(part)));
    }
};

TEST_F(DownloadPartName, WhatElseStandsThereIsRemovedNeverWhatItLeadsToAndTheFileFetchedAfresh)
{
    struct Case {
        std::string_view name;
        std::function<void()> place;
    };
    auto const outside_folder = temp.path() / "outside-folder";
    write_text(outside_folder / "kept.txt", outside_text);
    Case const cases[] = {
        { "hard link to an outside file", [&] { fs::create_hard_link(outside, part); } },
        { "link to an outside file", [&] { fs::create_symlink(outside, part); } },
        { "link to an outside folder", [&] { fs::create_symlink(outside_folder, part); } },
        { "link to nothing", [&] { fs::create_symlink(temp.path() / "nowhere", part); } },
        { "FIFO", [&] { ASSERT_EQ(::mkfifo(part.c_str(), 0644), 0); } },
        { "socket", [&] { make_socket(part); } },
    };
    for (auto const& [name, place] : cases) {
        SCOPED_TRACE(name);
        fs::remove(dest);
        fs::remove_all(part);
        write_text(outside, outside_text);
        place();
        auto const result = download_file(Downloader(testing::client_for(*server, retries)), item());
        EXPECT_TRUE(result) << result.error().message();
        expect_installed_alone();
        EXPECT_EQ(server->requests().back().header("range"), ""); // Nothing of what stood there was resumed.
        EXPECT_EQ(file_text(outside_folder / "kept.txt"), outside_text);
    }
}

// The hook runs once the download holds its `.part` (opened and checked) and before it asks for the body: another
// program swaps a link in at the name right then. The body goes into the held file alone, the link the rename took
// to the final name is removed from it, and the file is fetched afresh.
TEST_F(DownloadPartName, ALinkSwappedInAfterTheLockIsNeitherWrittenThroughNorLeftInPlace)
{
    struct Case {
        std::string_view name;
        std::function<void(fs::path const& at)> link;
    };
    Case const cases[] = {
        { "link", [&](fs::path const& at) { fs::create_symlink(outside, at); } },
        { "hard link", [&](fs::path const& at) { fs::create_hard_link(outside, at); } },
    };
    for (auto const& [name, link] : cases) {
        SCOPED_TRACE(name);
        fs::remove(dest);
        bool armed = true;
        auto options = testing::options_for(*server, retries);
        options.on_part_held = [&](fs::path const& held) {
            if (!std::exchange(armed, false))
                return;
            auto const swap = temp.path() / "swap";
            link(swap);
            fs::rename(swap, held);
        };
        Downloader const downloader(testing::client_with(std::move(options)));

        auto const swapped = download_file(downloader, item());
        ASSERT_TRUE(swapped) << swapped.error().message();
        expect_installed_alone();
    }
}

// The hook runs right before the written and verified `.part` is renamed into place: what another program swaps in
// at the name then is what the rename takes to the final name. It must not stay there, and what it leads to (a file
// outside) is never touched.
TEST_F(DownloadPartName, WhatIsSwappedInJustBeforeTheRenameNeverStaysUnderTheFinalName)
{
    auto const outside_folder = temp.path() / "outside-folder";
    struct Case {
        std::string_view name;
        std::function<void(fs::path const& at)> place;
    };
    Case const cases[] = {
        { "another file", [&](fs::path const& at) { write_text(at, "another program's file\n"); } },
        { "hard link to an outside file", [&](fs::path const& at) { fs::create_hard_link(outside, at); } },
        { "link to an outside file", [&](fs::path const& at) { fs::create_symlink(outside, at); } },
        { "link to an outside folder", [&](fs::path const& at) { fs::create_symlink(outside_folder, at); } },
    };
    auto const replaced = fmt::format("{} was replaced by another program while it was written", part.string());
    for (auto const& [name, place] : cases) {
        SCOPED_TRACE(name);
        write_text(outside_folder / "kept.txt", outside_text);
        int swaps_left = 0;
        auto options = testing::options_for(*server, retries);
        options.on_part_written = [&](fs::path const& written) {
            if (swaps_left == 0)
                return;
            --swaps_left;
            auto const swap = temp.path() / "swap";
            place(swap);
            fs::rename(swap, written);
        };
        Downloader const downloader(testing::client_with(std::move(options)));

        // Once: the file is fetched afresh and goes into place alone.
        fs::remove(dest);
        swaps_left = 1;
        auto const once = download_file(downloader, item());
        EXPECT_TRUE(once) << once.error().message();
        expect_installed_alone();
        EXPECT_EQ(file_text(outside_folder / "kept.txt"), outside_text);

        // Every time: the swap is the answer, and the final name is left empty.
        fs::remove(dest);
        swaps_left = 2;
        auto const twice = download_file(downloader, item());
        ASSERT_FALSE(twice);
        EXPECT_EQ(twice.error().kind(), core::ErrorKind::Other);
        EXPECT_EQ(twice.error().message(), replaced);
        EXPECT_FALSE(fs::exists(fs::symlink_status(dest)));
        expect_outside_untouched();
        EXPECT_EQ(file_text(outside_folder / "kept.txt"), outside_text);
    }
}

// A folder the rename took to the final name may hold another program's files: it is left there and named.
TEST_F(DownloadPartName, AFolderSwappedInJustBeforeTheRenameIsLeftAndNamed)
{
    auto options = testing::options_for(*server, retries);
    options.on_part_written = [&](fs::path const& written) {
        auto const swap = temp.path() / "swap";
        write_text(swap / "theirs.txt", outside_text);
        fs::remove(written); // A folder is not renamed over a file.
        fs::rename(swap, written);
    };
    Downloader const downloader(testing::client_with(std::move(options)));

    auto const swapped = download_file(downloader, item());
    ASSERT_FALSE(swapped);
    EXPECT_EQ(swapped.error().kind(), core::ErrorKind::Other);
    EXPECT_EQ(swapped.error().message(),
              fmt::format("{} was replaced by another program while it was written; the folder put in its place is "
                          "left at {}",
                          part.string(), dest.string()));
    EXPECT_EQ(file_text(dest / "theirs.txt"), outside_text);
    EXPECT_FALSE(fs::exists(fs::symlink_status(part)));
}

// A folder at the `.part` name may be the player's ("client.jar.part" holding a world): it used to be removed with
// everything in it. It stays as it was, and the download fails naming it before it asks for the body.
TEST_F(DownloadPartName, AFolderThereIsLeftWithAllItHoldsAndNamed)
{
    write_text(part / "region" / "r.0.0.mca", outside_text);

    auto const result = download_file(Downloader(testing::client_for(*server, retries)), item());
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind(), core::ErrorKind::Other);
    EXPECT_EQ(result.error().message(), fmt::format("{} cannot be written; the folder put in its place is left at {}",
                                                    part.string(), part.string()));
    EXPECT_EQ(file_text(part / "region" / "r.0.0.mca"), outside_text);
    EXPECT_FALSE(fs::exists(fs::symlink_status(dest)));
    EXPECT_TRUE(server->requests().empty());
}

} // namespace
} // namespace orvane::net
