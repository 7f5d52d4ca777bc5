#include <orvane/shell/single_instance.hpp>

#include "temp_dir.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <optional>
#include <thread>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace orvane::shell {
namespace {

using orvane::testing::TempDir;

core::EnvironmentLookup environment_of(std::map<std::string, std::string> values)
{
    return [values = std::move(values)](std::string const& name) -> std::optional<std::string> {
        if (auto const found = values.find(name); found != values.end())
            return found->second;
        return std::nullopt;
    };
}

TEST(Handover, RoundTripsArgumentsAndWorkingFolder)
{
    for (auto const& handover : {
             Handover { {}, "/home/a" },
             Handover { { "orvane-launcher", "", "--flag=x y", "ünï" }, "" },
         }) {
        auto decoded = decode_handover(encode_handover(handover));
        ASSERT_TRUE(decoded);
        EXPECT_EQ(*decoded, handover);
    }
    for (std::string_view broken : { std::string_view(), std::string_view("/home/a") }) {
        auto decoded = decode_handover(broken);
        ASSERT_FALSE(decoded);
        EXPECT_EQ(decoded.error().kind(), core::ErrorKind::InvalidInput);
    }
}

TEST(PeerCheck, AcceptsOnlyTheSameUser)
{
    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    core::UniqueFd first(pair[0]);
    core::UniqueFd second(pair[1]);
    EXPECT_TRUE(check_peer_user(first.get(), ::getuid()));
    auto refused = check_peer_user(first.get(), ::getuid() + 1);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind(), core::ErrorKind::Auth);
}

// A home of about 60 characters without XDG_RUNTIME_DIR kept the launcher from starting: the socket's path passed the
// 107 bytes a socket address holds. A home of 200 characters works as a short one does.
TEST(InstanceLock, SecondStartHandsOverToTheFirst)
{
    TempDir temp;
    auto const long_home = temp.path() / std::string(200 - temp.path().native().size() - 1, 'h');
    auto const long_home_runtime = default_runtime_dir(environment_of({ { "HOME", long_home.string() } }));
    ASSERT_TRUE(long_home_runtime) << long_home_runtime.error().message();
    for (auto const& runtime : { temp.path() / "run", *long_home_runtime }) {
        SCOPED_TRACE(runtime.string());
        auto primary = InstanceLock::acquire(runtime, "com.example.app");
        ASSERT_TRUE(primary) << primary.error().message();
        ASSERT_EQ(primary->role(), InstanceLock::Role::Primary);
        struct stat info {};
        ASSERT_EQ(::stat(runtime.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0700u);

        // flock locks belong to the open file, so a second acquire in this process is refused like another process.
        auto secondary = InstanceLock::acquire(runtime, "com.example.app");
        ASSERT_TRUE(secondary);
        ASSERT_EQ(secondary->role(), InstanceLock::Role::Secondary);
        EXPECT_EQ(secondary->listen_fd(), -1);

        Handover sent { { "orvane-launcher", "--open", "x" }, "/work" };
        std::jthread client([&] { EXPECT_TRUE(secondary->hand_over(sent)); });
        pollfd entry { primary->listen_fd(), POLLIN, 0 };
        ASSERT_EQ(::poll(&entry, 1, 5000), 1);
        auto peer = primary->accept_peer();
        ASSERT_TRUE(peer) << peer.error().message();
        auto received = InstanceLock::read_handover(peer->get(), std::chrono::seconds(5));
        ASSERT_TRUE(received) << received.error().message();
        EXPECT_EQ(*received, sent);
        // The socket is in the private folder itself, under its own name.
        EXPECT_TRUE(std::filesystem::is_socket(runtime / "com.example.app.sock"));
    }
}

// A local program that connects and sends nothing delayed the next start by seconds: each peer is read on its own,
// so the start behind it is taken while the silent one is still pending, and the silent one ends at its limit.
TEST(InstanceLock, ASilentPeerDoesNotHoldUpTheNextStart)
{
    TempDir temp;
    auto runtime = temp.path() / "run";
    auto primary = InstanceLock::acquire(runtime, "app");
    ASSERT_TRUE(primary);
    auto secondary = InstanceLock::acquire(runtime, "app");
    ASSERT_TRUE(secondary);

    core::UniqueFd silent(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    auto const socket_path = (runtime / "app.sock").string();
    std::copy(socket_path.begin(), socket_path.end(), address.sun_path);
    ASSERT_EQ(::connect(silent.get(), reinterpret_cast<sockaddr const*>(&address), sizeof(address)), 0);
    auto silent_peer = primary->accept_peer();
    ASSERT_TRUE(silent_peer) << silent_peer.error().message();

    Handover sent { { "orvane-launcher" }, "/work" };
    std::jthread client([&] { EXPECT_TRUE(secondary->hand_over(sent)); });
    pollfd entry { primary->listen_fd(), POLLIN, 0 };
    ASSERT_EQ(::poll(&entry, 1, 5000), 1);
    auto peer = primary->accept_peer();
    ASSERT_TRUE(peer) << peer.error().message();
    auto received = InstanceLock::read_handover(peer->get(), std::chrono::seconds(5));
    ASSERT_TRUE(received) << received.error().message();
    EXPECT_EQ(*received, sent);

    auto nothing = InstanceLock::read_handover(silent_peer->get(), std::chrono::milliseconds(50));
    ASSERT_FALSE(nothing);
    EXPECT_EQ(nothing.error().os_error(), std::make_error_code(std::errc::timed_out));
}

// Without XDG_RUNTIME_DIR the folder was /tmp/orvane-<uid>, which another user could make first and so keep the
// launcher from starting. It is now a folder under the user's own cache.
TEST(RuntimeDir, FallsBackToAPrivateFolderOfTheUser)
{
    TempDir temp;
    auto const home = temp.path() / "home";
    struct Case {
        std::map<std::string, std::string> environment;
        std::filesystem::path expected;
    };
    Case const cases[] = {
        { { { "XDG_RUNTIME_DIR", (temp.path() / "xdg-run").string() }, { "HOME", home.string() } },
          temp.path() / "xdg-run/orvane" },
        { { { "HOME", home.string() } }, home / ".cache/orvane/run" },
        { { { "XDG_RUNTIME_DIR", "relative" }, { "XDG_CACHE_HOME", (temp.path() / "cache").string() } },
          temp.path() / "cache/orvane/run" },
    };
    std::filesystem::create_directory(temp.path() / "xdg-run");
    for (auto const& [environment, expected] : cases) {
        auto const dir = default_runtime_dir(environment_of(environment));
        ASSERT_TRUE(dir) << dir.error().message();
        EXPECT_EQ(*dir, expected);
        struct stat info {};
        ASSERT_EQ(::stat(dir->c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0700u);
    }
    auto const none = default_runtime_dir(environment_of({}));
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error().message(), "neither XDG_RUNTIME_DIR nor HOME is set");
}

TEST(InstanceLock, LockIsFreedWhenTheFirstEnds)
{
    TempDir temp;
    {
        auto first = InstanceLock::acquire(temp.path() / "run", "app");
        ASSERT_TRUE(first);
        ASSERT_EQ(first->role(), InstanceLock::Role::Primary);
    }
    // The socket file left behind is stale; the next start takes over the name.
    auto next = InstanceLock::acquire(temp.path() / "run", "app");
    ASSERT_TRUE(next) << next.error().message();
    EXPECT_EQ(next->role(), InstanceLock::Role::Primary);
}

TEST(InstanceLock, RefusesBadIdsAndFoldersOthersCanEnter)
{
    TempDir temp;
    for (std::string_view id : { "", "../escape", "a/b", ".hidden", "with space" }) {
        SCOPED_TRACE(id);
        auto lock = InstanceLock::acquire(temp.path(), id);
        ASSERT_FALSE(lock);
        EXPECT_EQ(lock.error().kind(), core::ErrorKind::InvalidInput);
    }
    // mkdtemp makes 0700; widen it as another user's shared folder would be.
    auto shared = temp.path() / "shared";
    std::filesystem::create_directory(shared);
    std::filesystem::permissions(shared, std::filesystem::perms::all);
    auto lock = InstanceLock::acquire(shared, "app");
    ASSERT_FALSE(lock);
    EXPECT_EQ(lock.error().kind(), core::ErrorKind::InvalidInput);

    std::ofstream(temp.path() / "file") << "in the way";
    auto blocked = InstanceLock::acquire(temp.path() / "file", "app");
    ASSERT_FALSE(blocked);
}

TEST(InstanceLock, HandOverFailsWhenNobodyTakesIt)
{
    TempDir temp;
    auto primary = InstanceLock::acquire(temp.path() / "run", "app");
    ASSERT_TRUE(primary);
    auto secondary = InstanceLock::acquire(temp.path() / "run", "app");
    ASSERT_TRUE(secondary);
    // The primary never accepts: the handover must end at its deadline instead of hanging the second start.
    auto handed = secondary->hand_over(Handover { { "x" }, "/" }, std::chrono::milliseconds(200));
    EXPECT_FALSE(handed);
}

} // namespace
} // namespace orvane::shell
