// A launcher killed in the middle of a version install (power cut, task manager): every file under its final name
// still matches its digest, the version does not count as installed, and the next run resumes what was cut off and
// finishes. The real orvane-cmd runs against a plain-http fake of the vendor on 127.0.0.1.
#include "file_text.hpp"
#include "orvane_cmd_runner.hpp"
#include "bridge/records/games.hpp"
#include "temp_dir.hpp"
#include "temporary_files.hpp"
#include "zip_writer.hpp"

#include <orvane/core/digest.hpp>
#include <orvane/core/paths.hpp>
#include <orvane/core/process.hpp>
#include <orvane/fakes/fake_server.hpp>
#include <orvane/minecraft/installed_versions.hpp>
#include <orvane/minecraft/version_documents.hpp>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

using orvane::testing::file_text;
using namespace orvane;
using namespace orvane::launcher;
using fakes::RangeMode;
using fakes::Reply;
namespace fs = std::filesystem;
namespace cmd = orvane::launcher::testing;

namespace {

constexpr std::size_t kib = 1024;

// Bytes that differ per seed, so no two files share a digest.
std::string filler(std::size_t size, unsigned seed)
{
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * (31 + seed) + seed) % 251);
    return bytes;
}

// One file the fake publishes: its path there, its bytes, and where the install puts it (relative to the data
// folder's game folder).
struct Published {
    std::string path;
    std::string body;
    fs::path dest;
};

class VersionInstallKill : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto server = fakes::FakeServer::start({});
        ASSERT_TRUE(server) << server.error().message();
        fake = std::move(*server);
        base = fmt::format("http://127.0.0.1:{}", fake->port());
        std::ofstream(endpoints_file) << fmt::format(R"({{"vendor_meta": "{}", "vendor_assets": "{}/assets"}})", base,
                                                     base);
        publish_version();
    }

    void publish(Published file)
    {
        fake->script(file.path, { Reply::ok(file.body) });
        files.push_back(std::move(file));
    }

    Published const& library(std::string const& maven_path, std::string body)
    {
        publish({ "/maven/" + maven_path, std::move(body), fs::path("libraries") / maven_path });
        return files.back();
    }

    std::string artifact(Published const& file) const
    {
        return fmt::format(R"({{"path": "{}", "url": "{}{}", "sha1": "{}", "size": {}}})",
                           file.dest.lexically_relative("libraries").string(), base, file.path,
                           core::sha1_hex(file.body), file.body.size());
    }

    void publish_version()
    {
        publish({ "/v1/objects/client.jar", filler(300 * kib, 1), "versions/1.20.4/1.20.4.jar" });
        auto const client = files.back();
        publish({ "/v1/objects/client-1.12.xml", "<Configuration/>", "assets/log_configs/client-1.12.xml" });
        auto const logging = files.back();
        std::string libraries;
        std::pair<char const*, std::size_t> const jars[] = { { "alpha", 40 * kib }, { "beta", 120 * kib },
                                                             { "gamma", 8 * kib } };
        for (auto const& [name, size] : jars) {
            auto const& jar = library(fmt::format("com/example/{0}/1.0/{0}-1.0.jar", name), filler(size, size % 97));
            libraries += fmt::format(R"({{"name": "com.example:{}:1.0", "downloads": {{"artifact": {}}}}},)", name,
                                     artifact(jar));
        }
        auto const zip = m_dir.path() / "natives.jar";
        orvane::testing::write_zip(zip, { { "META-INF/MANIFEST.MF", "Manifest-Version: 1.0" },
                                          { "liblwjgl.so", native_library } });
        auto const& natives = library("org/lwjgl/lwjgl-platform/2.9.4/lwjgl-platform-2.9.4-natives-linux.jar",
                                      file_text(zip));
        libraries += fmt::format(R"({{"name": "org.lwjgl.lwjgl:lwjgl-platform:2.9.4",
            "natives": {{"linux": "natives-linux"}}, "extract": {{"exclude": ["META-INF/"]}},
            "downloads": {{"classifiers": {{"natives-linux": {}}}}}}})",
                                 artifact(natives));

        // Enough objects to keep every transfer slot busy, a few of them hundreds of KiB.
        std::string objects;
        for (unsigned i = 0; i < 24; ++i)
            objects += publish_object(fmt::format("sounds/{}.ogg", i), filler(i * 11 * kib + 500, 100 + i)) + ", ";
        objects += publish_object("music/big.ogg", filler(600 * kib, 7));
        big = files.back();
        publish({ "/v1/packages/12.json", fmt::format(R"({{"objects": {{{}}}}})", objects), "assets/indexes/12.json" });
        auto const index = files.back();

        auto const document = fmt::format(R"({{
  "id": "1.20.4", "type": "release", "mainClass": "net.minecraft.client.main.Main",
  "downloads": {{"client": {{"url": "{0}{1}", "sha1": "{2}", "size": {3}}}}},
  "assetIndex": {{"id": "12", "url": "{0}{4}", "sha1": "{5}", "size": {6}, "totalSize": 1}},
  "logging": {{"client": {{"argument": "-Dlog4j.configurationFile=${{path}}", "type": "log4j2-xml",
    "file": {{"id": "client-1.12.xml", "url": "{0}{7}", "sha1": "{8}", "size": {9}}}}}}},
  "libraries": [{10}]
}})",
            base, client.path, core::sha1_hex(client.body), client.body.size(), index.path, core::sha1_hex(index.body),
            index.body.size(), logging.path, core::sha1_hex(logging.body), logging.body.size(), libraries);
        fake->script("/v1/packages/1.20.4.json", { Reply::ok(document) });
        fake->script("/mc/game/version_manifest_v2.json",
                     { Reply::ok(fmt::format(R"({{"latest": {{"release": "1.20.4", "snapshot": "1.20.4"}}, "versions": [
            {{"id": "1.20.4", "type": "release", "url": "{}/v1/packages/1.20.4.json", "sha1": "{}"}}]}})",
                                             base, core::sha1_hex(document))) });
    }

    // The index entry of a published object.
    std::string publish_object(std::string const& name, std::string body)
    {
        auto const hash = core::sha1_hex(body);
        auto const size = body.size();
        auto const bucket = hash.substr(0, 2);
        publish({ fmt::format("/assets/{}/{}", bucket, hash), std::move(body),
                  fs::path("assets/objects") / bucket / hash });
        return fmt::format(R"("{}": {{"hash": "{}", "size": {}}})", name, hash, size);
    }

    std::vector<std::string> install_args() const
    {
        return { "--data", data.string(), "version_install", R"({"mcVersion": "1.20.4"})" };
    }

    cmd::Environment environment() const
    {
        return { { "ORVANE_ENDPOINTS", endpoints_file.string() },
                 { "XDG_CONFIG_HOME", (m_dir.path() / "config").string() } };
    }

    fs::path game_dir() const { return core::DataLayout { data }.versions_dir().parent_path(); }

    // What the game folder holds: the published files found under their final names, which must match their
    // digests, and the sizes of the `.part` files of cut-off transfers. Natives and the document are left to the
    // caller; anything else is a failure.
    struct Found {
        std::vector<fs::path> finished;
        std::map<fs::path, std::uintmax_t> parts;
    };
    Found walk_game_dir() const
    {
        std::map<fs::path, std::string const*> expected;
        for (auto const& file : files)
            expected.emplace(file.dest, &file.body);
        Found found;
        std::error_code error;
        for (fs::recursive_directory_iterator it(game_dir(), error), end; !error && it != end; it.increment(error)) {
            std::error_code unreadable;
            if (!it->is_regular_file(unreadable))
                continue;
            auto const relative = it->path().lexically_relative(game_dir());
            if (relative.extension() == ".part") {
                found.parts.emplace(relative.parent_path() / relative.stem(), it->file_size(unreadable));
                continue;
            }
            if (relative == "versions/1.20.4/1.20.4.json" || relative == "versions/1.20.4/natives.incomplete"
                || relative.string().starts_with("versions/1.20.4/natives/"))
                continue;
            auto const published = expected.find(relative);
            if (published == expected.end()) {
                ADD_FAILURE() << "unexpected file " << relative;
                continue;
            }
            EXPECT_EQ(core::sha1_hex(file_text(it->path())), core::sha1_hex(*published->second)) << relative;
            found.finished.push_back(relative);
        }
        EXPECT_FALSE(error) << error.message();
        return found;
    }

    std::vector<std::string> ranges_asked(std::string const& path) const
    {
        std::vector<std::string> ranges;
        for (auto const& request : fake->requests()) {
            if (request.path == path)
                ranges.push_back(request.header("range"));
        }
        return ranges;
    }

    orvane::testing::TempDir m_dir;
    fs::path data = m_dir.path() / "data";
    fs::path endpoints_file = m_dir.path() / "endpoints.json";
    std::unique_ptr<fakes::FakeServer> fake;
    std::string base;
    std::vector<Published> files;
    Published big; // The object the kill comes in the middle of.
    std::string native_library = "elf bytes"; // What the natives archive unpacks to natives/liblwjgl.so.
};

TEST_F(VersionInstallKill, AKilledInstallLeavesOnlyVerifiedFilesAndTheNextRunFinishes)
{
    // The big object is cut off once, so its `.part` surely holds 128 KiB when the retry asks for the rest; the
    // retry is held after 64 KiB more, and the kill comes then.
    auto cut = Reply::ok(big.body);
    cut.cut_after = 128 * kib;
    auto held = Reply::ok(big.body);
    held.range = RangeMode::Honour;
    held.hold_after = 64 * kib;
    fake->script(big.path, { cut, held });
    {
        auto spec = cmd::orvane_cmd_spec(install_args(), environment());
        spec.stdout_mode = core::StdioMode::Null;
        spec.stderr_mode = core::StdioMode::Null;
        auto child = core::spawn_process(spec);
        ASSERT_TRUE(child) << child.error().message();
        fake->wait_for_holds(big.path);
        ASSERT_TRUE(child->kill());
        auto const ended = child->wait();
        ASSERT_TRUE(ended) << ended.error().message();
        EXPECT_EQ(ended->signal, SIGKILL);
    }
    fake->release_holds();
    EXPECT_EQ(ranges_asked(big.path), (std::vector<std::string> { "", fmt::format("bytes={}-", 128 * kib) }));

    auto const killed = walk_game_dir();
    EXPECT_FALSE(fs::exists(game_dir() / "versions/1.20.4/1.20.4.json"));
    EXPECT_FALSE(fs::exists(game_dir() / big.dest));
    ASSERT_TRUE(killed.parts.contains(big.dest));
    auto const kept = killed.parts.at(big.dest);
    EXPECT_GE(kept, 128 * kib);
    std::map<std::string, std::size_t> asked_before;
    for (auto const& file : files)
        asked_before[file.path] = fake->request_count(file.path);

    auto resumed = Reply::ok(big.body);
    resumed.range = RangeMode::Honour;
    fake->script(big.path, { resumed });
    auto const rerun = cmd::run_orvane_cmd(install_args(), environment());
    ASSERT_EQ(rerun.status, 0) << rerun.answer;
    EXPECT_EQ(cmd::parse<InstallSummary>(rerun.answer).files_downloaded, files.size());

    EXPECT_EQ(ranges_asked(big.path).back(), fmt::format("bytes={}-", kept));
    for (auto const& finished : killed.finished) {
        auto const file = std::find_if(files.begin(), files.end(), [&](auto const& f) { return f.dest == finished; });
        EXPECT_EQ(fake->request_count(file->path), asked_before[file->path]) << "fetched again: " << finished;
    }
    auto const done = walk_game_dir();
    EXPECT_TRUE(done.parts.empty());
    EXPECT_EQ(done.finished.size(), files.size());
    auto const saved = minecraft::read_version_json(game_dir() / "versions/1.20.4/1.20.4.json");
    ASSERT_TRUE(saved) << saved.error().message();
    EXPECT_EQ(saved->id, "1.20.4");
    EXPECT_TRUE(orvane::testing::temporary_files_in(game_dir() / "versions/1.20.4").empty());
    EXPECT_EQ(file_text(game_dir() / "versions/1.20.4/natives/liblwjgl.so"), "elf bytes");
}

// A launcher killed while it unpacks natives used to leave liblwjgl cut short under its final name, and the
// version, installed before, still counted as installed and launched with it. The kill comes from the kernel at an
// exact byte: the child may write no file beyond 1 MiB (every download is smaller), and the native library is 3 MiB.
class NativesUnpackKill : public VersionInstallKill {
protected:
    NativesUnpackKill() { native_library = filler(3 * kib * kib, 3); }

    static constexpr std::size_t file_limit_blocks = 2048; // 512-byte blocks: 1 MiB.

    void run_cut_off_install() const
    {
        auto child
            = core::spawn_process(cmd::orvane_cmd_cut_off_spec(install_args(), environment(), file_limit_blocks));
        ASSERT_TRUE(child) << child.error().message();
        auto const ended = child->wait();
        ASSERT_TRUE(ended) << ended.error().message();
        EXPECT_EQ(ended->signal, SIGXFSZ);
    }

    void run_install() const
    {
        auto const run = cmd::run_orvane_cmd(install_args(), environment());
        ASSERT_EQ(run.status, 0) << run.answer;
    }

    fs::path natives() const { return game_dir() / "versions/1.20.4/natives"; }
};

TEST_F(NativesUnpackKill, AVersionCutOffWhileUnpackingIsNotInstalledUntilTheNextRunUnpacksItWhole)
{
    core::DataLayout const layout { data };
    run_cut_off_install();
    (void)walk_game_dir();
    EXPECT_FALSE(fs::exists(natives() / "liblwjgl.so"));
    EXPECT_FALSE(minecraft::version_installed(layout, "1.20.4"));

    run_install();
    EXPECT_EQ(file_text(natives() / "liblwjgl.so"), native_library);
    EXPECT_TRUE(minecraft::version_installed(layout, "1.20.4"));

    // Installed again over a whole install: the cut-off run keeps the old library whole under its name, and the
    // version does not count as installed while its natives may be mixed.
    run_cut_off_install();
    EXPECT_EQ(fs::file_size(natives() / "liblwjgl.so"), native_library.size());
    EXPECT_FALSE(minecraft::version_installed(layout, "1.20.4"));

    run_install();
    EXPECT_TRUE(minecraft::version_installed(layout, "1.20.4"));
    EXPECT_FALSE(fs::exists(natives() / "liblwjgl.so.unpacking"));
    (void)walk_game_dir();
}

} // namespace
