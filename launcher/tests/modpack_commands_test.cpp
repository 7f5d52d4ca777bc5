// Pack imports end to end: the registered bodies on a real application state, with the catalogue's hosts and a
// code host as one loopback TLS fake reached through their real addresses.
#include "commands/mods/mods_commands.hpp"
#include "command_calls.hpp"
#include "event_log.hpp"
#include "file_text.hpp"
#include "state_fixture.hpp"
#include "zip_writer.hpp"

#include <orvane/core/digest.hpp>
#include <orvane/core/file_io.hpp>
#include <orvane/fakes/catalogue.hpp>
#include <orvane/mods/modpack.hpp>

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <malloc.h>
#include <sys/resource.h>

#include <csignal>
#include <cstddef>
#include <cstdint>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define ORVANE_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// Clang answers through __has_feature instead of a predefined macro. The question has an #if of
// its own because a preprocessor without that operator could not parse it inside the same
// condition as the defined() test.
#define ORVANE_ADDRESS_SANITIZER 1
#endif
#endif
#if defined(ORVANE_ADDRESS_SANITIZER)
// From the sanitizer runtime's allocator interface; GCC ships the runtime without its header.
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

using namespace orvane;
using namespace orvane::launcher;
using fakes::CatalogueVersion;
using FakeReply = fakes::Reply;
using orvane::testing::write_text;
namespace fs = std::filesystem;

namespace {

// The download host that the tests' Modrinth indexes use for files the import is expected to
// fetch. SetUp serves it from the fake, next to the catalogue's own hosts.
constexpr char const* code_host = "github.com";

// Each test gets a fake server, an application state routed to it and a dispatcher with the mods
// commands registered. The tests send JSON through the inherited call helpers, then look at the
// answer, the instance folders, the database rows and the requests the fake counted.
class ModpackCommands : public launcher::testing::StateFixture, public launcher::testing::CommandCalls {
    // The inherited helpers find their dispatcher here, so pointing target at another dispatcher
    // sends the next commands to another launcher without changing the helpers.
    CommandDispatcher& command_dispatcher() override { return *target; }

protected:
    // The server has to run before the state is built, because the state is routed to it, and the
    // state has to exist before the commands are registered on it. A fatal assertion here makes
    // GoogleTest skip the test body, so the tests can use fake and state without checking them.
    void SetUp() override
    {
        auto hosts = fakes::catalogue_hosts();
        hosts.emplace_back(code_host);
        // This host is served as well, so when an import from it is refused, the reason is the
        // launcher's own rule and not a host that nobody answers for.
        hosts.emplace_back("example.com");
        auto server = fakes::FakeServer::start({ fakes::Transport::Tls, hosts });
        ASSERT_TRUE(server) << server.error().message();
        fake = std::move(*server);
        state = build_routed_to(*fake);
        ASSERT_TRUE(state);
        register_mods_commands(dispatcher, state);
    }

    fs::path instances() const { return m_dir.path() / "data/instances"; }

    // Gives the name of every entry directly under the instances folder, names with a leading dot
    // included. A half-built folder left under a temporary name therefore makes the "no instance
    // behind" checks fail too.
    std::set<std::string> instance_folders() const
    {
        std::set<std::string> names;
        std::error_code error;
        // With the error code, a folder that does not exist yet yields an end iterator instead of
        // an exception, so before the first import the result is simply an empty set.
        for (auto const& entry : fs::directory_iterator(instances(), error))
            names.insert(entry.path().filename().string());
        return names;
    }

    // Counts the database's side of an import, where instance_folders() shows the disk's side; a
    // failed import must leave neither. A query that fails counts as no rows.
    std::size_t instance_rows() { return state->db.list_instances().value_or(std::vector<db::InstanceRow> {}).size(); }

    // Writes the archive straight into the temporary folder, beside data/ and not in it, so the
    // archive itself does not show up in the folder checks.
    fs::path pack(std::string name, std::vector<std::pair<std::string, std::string>> const& entries)
    {
        auto const path = m_dir.path() / name;
        orvane::testing::write_zip(path, entries);
        return path;
    }

    // The path goes into the JSON as it is, so it must hold no quotes or backslashes. With a null
    // name the instance takes the name written in the pack, such as "Shared" from the manifest
    // below.
    std::string import_args(fs::path const& path) { return fmt::format(R"({{"path":"{}","name":null}})", path.string()); }

    // Members are destroyed in reverse order of declaration, so the server, declared first,
    // outlives the dispatcher and this fixture's hold on the state that talks to it.
    std::unique_ptr<fakes::FakeServer> fake;
    launcher::testing::EventLog sink;
    // The emitter is built on the sink, and the dispatcher below on the emitter. Members are
    // constructed in the order they are declared, so these lines cannot change places.
    EventEmitter events { sink };
    CommandDispatcher dispatcher { m_runtime, events };
    CommandDispatcher* target = &dispatcher; // Where call() sends a command.
    std::shared_ptr<AppState> state;
};

std::string mrpack_index(std::vector<std::pair<std::string, std::string>> const& files)
{
    std::vector<std::string> items;
    for (auto const& [path, url] : files)
        items.push_back(fmt::format(R"({{"path":"{}","hashes":{{"sha1":"{}"}},"downloads":["{}"]}})", path,
                                    core::sha1_hex("bytes of " + path), url));
    // Doubled braces come out as single ones, and only the lone {} takes the joined file items.
    return fmt::format(R"({{"formatVersion":1,"game":"minecraft","name":"Hub","files":[{}],)"
                       R"("dependencies":{{"minecraft":"1.20.1","fabric-loader":"0.16.5"}}}})",
                       fmt::join(items, ","));
}

// The manifest names sodium.jar by project and version id with a null address, so the import has
// to ask the catalogue for it. The archive also holds other bytes under the same path, and the
// file on disk shows which of the two was used.
TEST_F(ModpackCommands, OwnPackFetchesCatalogueFilesAgainAndCopiesOverrides)
{
    // The content is 15 bytes long, which is the size the manifest below states, and the
    // manifest's SHA-1 is taken from the same text.
    CatalogueVersion const sodium { .id = "SodV1", .project_id = "Sodium1", .name = "Sodium", .filename = "sodium.jar",
                                    .content = "the real sodium" };
    fakes::publish_project(*fake, "Sodium1", { sodium });
    auto const manifest = fmt::format(
        R"({{"format":1,"name":"Shared","summary":"","mcVersion":"1.20.1","loader":"fabric","loaderVersion":"0.16.5",)"
        R"("source":"orvane","files":[{{"path":"mods/sodium.jar","sha1":"{}","url":null,"projectId":"Sodium1",)"
        R"("versionId":"SodV1","size":15}}],"overrides":["config/a.toml","options.txt"]}})",
        core::sha1_hex("the real sodium"));
    auto const path = pack("shared.zip", { { "orvane-modpack.json", manifest },
                                           { "mods/sodium.jar", "a copy that is never used" },
                                           { "config/a.toml", "a = 1" },
                                           { "options.txt", "fov:90" } });

    auto const inspected = resolved<ModpackInspection>("modpack_inspect", fmt::format(R"({{"path":"{}"}})", path.string()));
    // The last two numbers are the catalogue files and the overrides: 1 for sodium.jar and 2 for
    // the config file and options.txt. The archive's own copy of sodium.jar counts as neither an
    // override nor a second file.
    EXPECT_EQ(inspected, (ModpackInspection { "Shared", "", "1.20.1", "fabric", "0.16.5", "orvane", 1, 2 }));

    auto const result = resolved<ModpackResult>("modpack_import", import_args(path));
    EXPECT_EQ(result.name, "Shared");
    EXPECT_EQ(result.loader_version, "0.16.5");
    EXPECT_EQ(result.files, 1u);
    EXPECT_EQ(result.overrides, 2u);
    EXPECT_EQ(result.skipped, 0u);
    EXPECT_TRUE(result.needs_install);
    auto const dir = instances() / result.instance_id;
    // The archive's copy reads "a copy that is never used", so this content can only have come
    // from the fake catalogue.
    EXPECT_EQ(core::read_file_bytes(dir / "mods/sodium.jar").value_or(""), "the real sodium");
    EXPECT_EQ(core::read_file_bytes(dir / "config/a.toml").value_or(""), "a = 1");
    EXPECT_TRUE(fs::is_regular_file(dir / "instance.json"));
    auto const rows = state->db.list_mods(result.instance_id).value_or(std::vector<db::ModRow> {});
    ASSERT_EQ(rows.size(), 1u);
    // A row written by an import is keyed by the instance id and the catalogue's version id, not
    // by the file name.
    EXPECT_EQ(rows[0].id, result.instance_id + ":SodV1");
    EXPECT_EQ(rows[0].source, "modpack");
    EXPECT_EQ(rows[0].kind, "mods");
    EXPECT_EQ(rows[0].project_id, "Sodium1");
    EXPECT_TRUE(rows[0].verified);
    auto const row = state->db.get_instance(result.instance_id);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->notes, "Imported from Shared");
}

// Three imports fail at different depths: before any folder is made, after one file has been
// downloaded, and on an override's name. After each of them the instances folder must be as empty
// as before.
TEST_F(ModpackCommands, FailedImportsLeaveNoInstanceBehind)
{
    // A source outside the allowed hosts is refused before any folder exists.
    auto const outside = pack("outside.mrpack", { { "modrinth.index.json",
                                                    mrpack_index({ { "mods/a.jar", "https://example.com/a.jar" } }) } });
    // The message names the file by its path in the pack, so a player can tell which entry was
    // refused.
    EXPECT_EQ(rejected("modpack_import", import_args(outside)),
              command_error_msg("invalid_input", "invalid input: mods/a.jar uses a download source that is not allowed"));
    EXPECT_TRUE(instance_folders().empty());

    // The second file answers 404: the first download and the overrides go with the folder, and no row is written.
    fake->script("/a.jar", { FakeReply::ok("bytes of mods/a.jar") });
    // The 404 is on the second file so that the import fails with one file already fetched.
    fake->script("/b.jar", { FakeReply::with_status(404) });
    auto const missing = pack("missing.mrpack",
                              { { "modrinth.index.json", mrpack_index({ { "mods/a.jar", "https://github.com/a.jar" },
                                                                        { "mods/b.jar", "https://github.com/b.jar" } }) },
                                { "overrides/config/x.txt", "x" } });
    auto const failure = rejected("modpack_import", import_args(missing));
    EXPECT_NE(failure.message.find("github.com/b.jar"), std::string::npos) << failure.message;
    // Shows that the first file really was downloaded. Without this check, an import refused at
    // the outset would pass the two checks below and prove nothing about cleaning up.
    EXPECT_EQ(fake->request_count("/a.jar"), 1u);
    EXPECT_TRUE(instance_folders().empty());
    EXPECT_EQ(instance_rows(), 0u);

    // An override that tries to leave the instance ends the import the same way.
    auto const hostile = pack("hostile.mrpack", { { "modrinth.index.json", mrpack_index({}) },
                                                  { "overrides/../../escape.txt", "x" } });
    // Without its "overrides/" prefix the entry is "../../escape.txt", which climbs two folders
    // from wherever it is joined.
    EXPECT_FALSE(call("modpack_import", import_args(hostile)).resolved);
    EXPECT_TRUE(instance_folders().empty());
    // Both places the two steps up can reach are checked. From the instances folder they lead to
    // the temporary folder itself, and from an instance's own folder, data/instances/<id>, they
    // lead to data/.
    EXPECT_FALSE(fs::exists(m_dir.path() / "escape.txt"));
    EXPECT_FALSE(fs::exists(m_dir.path() / "data/escape.txt"));
}

// A Modrinth index in its real shape: each file with its SHA-1 and SHA-512, its environments and its size.
std::string mrpack_with_digests(std::string const& body, std::string const& sha512)
{
    // The SHA-512 is taken from the caller unchanged, while the SHA-1 and the size are computed
    // from the body. A test can thus give a wrong SHA-512 in an index where everything else fits.
    return fmt::format(
        R"({{"formatVersion":1,"game":"minecraft","versionId":"1.0.0","name":"Hub","files":[{{"path":"mods/a.jar",)"
        R"("hashes":{{"sha1":"{}","sha512":"{}"}},"env":{{"client":"required","server":"required"}},)"
        R"("downloads":["https://github.com/a.jar"],"fileSize":{}}}],)"
        R"("dependencies":{{"minecraft":"1.20.1","fabric-loader":"0.16.5"}}}})",
        core::sha1_hex(body), sha512, body.size());
}

// Pack files run inside the game: a file that matches the index's SHA-1 but not its SHA-512 is refused, and the
// failure names the SHA-512.
TEST_F(ModpackCommands, APackFileMustMatchEveryDigestTheIndexGives)
{
    std::string const body = "bytes of mods/a.jar";
    fake->script("/a.jar", { FakeReply::ok(body) });
    // A SHA-512 is 128 hex digits, so this value has the right shape and is refused for not
    // matching, not for being malformed.
    auto const wrong_sha512 = std::string(128, '0');
    auto const forged = pack("forged.mrpack", { { "modrinth.index.json", mrpack_with_digests(body, wrong_sha512) } });
    auto const refused = rejected("modpack_import", import_args(forged));
    EXPECT_EQ(refused.code, "integrity");
    EXPECT_NE(refused.message.find("expected sha512 " + wrong_sha512), std::string::npos) << refused.message;
    EXPECT_TRUE(instance_folders().empty());

    // The same body and the same SHA-1 pass once the SHA-512 fits, so the refusal above came from
    // the SHA-512 alone.
    auto const genuine = pack("genuine.mrpack",
                              { { "modrinth.index.json", mrpack_with_digests(body, fakes::sha512_hex(body)) } });
    auto const result = resolved<ModpackResult>("modpack_import", import_args(genuine));
    EXPECT_EQ(result.files, 1u);
    EXPECT_EQ(core::read_file_bytes(instances() / result.instance_id / "mods/a.jar").value_or(""), body);
}

// Real packs keep client-only settings (shaders, resource packs, client mods' configs) in client-overrides/: they
// land after overrides/, over a file of the same name; server-overrides/ is for servers only.
TEST_F(ModpackCommands, ClientOverridesLandAfterTheOverrides)
{
    // The client's options.txt stands before the common one in the archive. Unpacking in archive
    // order would therefore leave "fov:70"; the expected "fov:90" shows that the order follows the
    // folders' meaning.
    auto const path = pack("client.mrpack", { { "modrinth.index.json", mrpack_index({}) },
                                              { "client-overrides/options.txt", "fov:90" },
                                              { "overrides/options.txt", "fov:70" },
                                              { "overrides/config/common.toml", "a = 1" },
                                              { "client-overrides/config/iris.properties", "shaderPack=x.zip" },
                                              { "server-overrides/server.properties", "motd=x" } });
    auto const result = resolved<ModpackResult>("modpack_import", import_args(path));
    auto const dir = instances() / result.instance_id;
    EXPECT_EQ(core::read_file_bytes(dir / "options.txt").value_or(""), "fov:90");
    EXPECT_EQ(core::read_file_bytes(dir / "config/common.toml").value_or(""), "a = 1");
    EXPECT_EQ(core::read_file_bytes(dir / "config/iris.properties").value_or(""), "shaderPack=x.zip");
    EXPECT_FALSE(fs::exists(dir / "server.properties"));
    // The prefix is stripped like that of overrides/, so no folder of that name appears in the
    // instance.
    EXPECT_FALSE(fs::exists(dir / "client-overrides"));

    // The same name checks hold there.
    auto const hostile = pack("hostile-client.mrpack", { { "modrinth.index.json", mrpack_index({}) },
                                                         { "client-overrides/instance.json", "{}" } });
    // The first import left its instance in place, so the check below compares against this
    // snapshot instead of expecting an empty folder.
    auto const before = instance_folders();
    // Without the prefix the entry would land on instance.json, the file the launcher writes for
    // the instance itself.
    EXPECT_EQ(rejected("modpack_import", import_args(hostile)),
              command_error_msg("invalid_input", "invalid input: a modpack cannot replace launcher instance metadata"));
    EXPECT_EQ(instance_folders(), before);
}

// A plain zip has no manifest, so the Minecraft version and the loader come from the command's
// arguments, and every file in the archive counts as an override.
TEST_F(ModpackCommands, PlainZipsImportWithoutTheirWrappingFolder)
{
    // The wrapping folder has an entry of its own, as zip tools often write it. It is not a file
    // and is not counted: three entries give the two overrides expected below.
    auto const wrapped = pack("wrapped.zip", { { "My Pack/", "" }, { "My Pack/mods/a.jar", "a" }, { "My Pack/options.txt", "o" } });
    auto const result = resolved<ModpackResult>(
        "modpack_import_archive",
        fmt::format(R"({{"path":"{}","name":" Hand made ","mcVersion":" 1.20.1 ","loader":"vanilla","loaderVersion":"9"}})",
                    wrapped.string()));
    // The name and the version arrive with spaces around them and are stored trimmed.
    EXPECT_EQ(result.name, "Hand made");
    EXPECT_EQ(result.mc_version, "1.20.1");
    EXPECT_EQ(result.loader, "vanilla");
    // Vanilla has no loader, so the loader version "9" from the request is dropped instead of
    // being stored.
    EXPECT_EQ(result.loader_version, std::nullopt);
    EXPECT_EQ(result.overrides, 2u);
    auto const dir = instances() / result.instance_id;
    EXPECT_EQ(core::read_file_bytes(dir / "mods/a.jar").value_or(""), "a");
    EXPECT_EQ(core::read_file_bytes(dir / "options.txt").value_or(""), "o");
    EXPECT_FALSE(fs::exists(dir / "My Pack"));
    // The archive says nothing about where mods/a.jar comes from, so the import writes no mod row
    // for it.
    EXPECT_TRUE(state->db.list_mods(result.instance_id).value_or(std::vector<db::ModRow> {}).empty());

    auto const before = instance_folders();
    // The archive is a valid zip whose one entry is a folder. It must count as empty, and the
    // folder snapshot shows that no instance is made for it.
    auto const empty = pack("empty.zip", { { "nothing/", "" } });
    EXPECT_EQ(rejected("modpack_import_archive",
                       fmt::format(R"({{"path":"{}","name":null,"mcVersion":"1.20.1","loader":null,"loaderVersion":null}})",
                                   empty.string())),
              command_error_msg("invalid_input", "invalid input: this archive contains no files to import"));
    EXPECT_EQ(instance_folders(), before);

    // The archive is the one that was imported above, so the blank version is the only reason left
    // to refuse: two spaces trim to nothing and count as no choice.
    EXPECT_EQ(rejected("modpack_import_archive",
                       fmt::format(R"({{"path":"{}","name":null,"mcVersion":"  ","loader":null,"loaderVersion":null}})",
                                   wrapped.string())),
              command_error_msg("invalid_input", "invalid input: choose the Minecraft version this pack targets"));
}

// Here the archive itself comes from the catalogue, so it is checked before it is opened. The fake
// publishes a real pack's bytes, and each version after the first spoils one thing about them.
TEST_F(ModpackCommands, CatalogueInstallChecksTheArchiveNameAndDigest)
{
    // The pack is written to disk and read back, because the fake catalogue needs the archive as
    // bytes. If the read failed, the content would be empty and the install below could not
    // succeed.
    auto const archive_bytes = [&] {
        auto const path = pack("catalogue.mrpack", { { "modrinth.index.json", mrpack_index({}) },
                                                     { "overrides/options.txt", "fov:80" } });
        return core::read_file_bytes(path).value_or("");
    }();
    CatalogueVersion version { .id = "PackV1", .project_id = "Pack1", .name = "Hub", .filename = "hub.mrpack",
                               .content = archive_bytes };
    // The catalogue may publish its digest in upper case.
    version.sha1_override = core::sha1_hex(archive_bytes);
    // Only the hex letters change, for example 'a' to 'A', while digits pass through. The install
    // must still accept the digest, so the comparison cannot depend on letter case.
    std::ranges::transform(version.sha1_override, version.sha1_override.begin(),
                           [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; });
    fakes::publish_project(*fake, "Pack1", { version });
    auto const result = resolved<ModpackResult>(
        "modpack_install", R"({"projectId":"Pack1","mcVersion":null,"loader":"Any","title":"From the catalogue"})");
    // The title from the request wins over the name in the pack's index, which is "Hub".
    EXPECT_EQ(result.name, "From the catalogue");
    EXPECT_EQ(result.overrides, 1u);
    EXPECT_EQ(core::read_file_bytes(instances() / result.instance_id / "options.txt").value_or(""), "fov:80");
    // The private download folder is gone once the import is over.
    std::error_code error;
    // An empty cache folder and a missing one are both fine. For a missing folder is_empty()
    // reports an error and returns false, and the second half of the condition then accepts it.
    EXPECT_TRUE(fs::is_empty(state->layout.cache_dir(), error) || !fs::exists(state->layout.cache_dir()));

    CatalogueVersion upper { .id = "ZipV1", .project_id = "Zip1", .name = "Zip", .filename = "pack.ZIP", .content = "x" };
    fakes::publish_project(*fake, "Zip1", { upper });
    EXPECT_EQ(rejected("modpack_install", R"({"projectId":"Zip1","mcVersion":null,"loader":null,"title":null})"),
              command_error_msg("modpack_unavailable", "pack.ZIP is not a modpack archive"));

    // Each digest the catalogue publishes is checked, and the failure names the one that failed.
    CatalogueVersion wrong { .id = "BadV1", .project_id = "Bad1", .name = "Bad", .filename = "bad.mrpack",
                             .content = archive_bytes, .sha1_override = std::string(40, '0') };
    // The SHA-1 is not overridden here, so the failure expected below needs a separate check of
    // the SHA-512.
    CatalogueVersion wrong_sha512 { .id = "Bad512V1", .project_id = "Bad512", .name = "Bad", .filename = "bad.mrpack",
                                    .content = archive_bytes, .sha512_override = std::string(128, '0') };
    fakes::publish_project(*fake, "Bad1", { wrong });
    fakes::publish_project(*fake, "Bad512", { wrong_sha512 });
    auto const before = instance_folders();
    // A catalogue archive that fails its digest answers "hash_mismatch", whereas a file listed
    // inside a pack answers "integrity", as the test of the index's digests shows.
    EXPECT_EQ(rejected("modpack_install", R"({"projectId":"Bad1","mcVersion":null,"loader":null,"title":null})"),
              command_error_msg("hash_mismatch", "bad.mrpack failed its SHA-1 check"));
    EXPECT_EQ(rejected("modpack_install", R"({"projectId":"Bad512","mcVersion":null,"loader":null,"title":null})"),
              command_error_msg("hash_mismatch", "bad.mrpack failed its SHA-512 check"));
    EXPECT_EQ(instance_folders(), before);

    // The project exists but has no versions, so the wording depends on the filters alone. With
    // "1.21" the message names the version; with a blank version and a loader it speaks of filters
    // in general.
    fake->script("/v2/project/None1/version", { FakeReply::ok("[]") });
    EXPECT_EQ(rejected("modpack_install", R"({"projectId":"None1","mcVersion":"1.21","loader":null,"title":null})"),
              command_error_msg("modpack_unavailable", "this modpack has no version for Minecraft 1.21"));
    EXPECT_EQ(rejected("modpack_install", R"({"projectId":"None1","mcVersion":" ","loader":"fabric","title":null})"),
              command_error_msg("modpack_unavailable", "this modpack has no version for these filters"));
}

// Ids the catalogue sends become part of a file name: a version id holding "../" once put the downloaded pack
// wherever the user could write. Such ids are refused like a player's, before anything is downloaded.
TEST_F(ModpackCommands, CatalogueIdsThatWouldLeaveTheDataFolderAreRefused)
{
    // The pack itself is a valid one, so nothing but the id can be the reason for the refusal.
    auto const archive_bytes = [&] {
        auto const path = pack("escape.mrpack", { { "modrinth.index.json", mrpack_index({}) },
                                                  { "overrides/options.txt", "fov:80" } });
        return core::read_file_bytes(path).value_or("");
    }();
    CatalogueVersion const version { .id = "EscV1", .project_id = "Esc1", .name = "Esc", .filename = "esc.mrpack",
                                     .content = archive_bytes };
    fakes::publish_project(*fake, "Esc1", { version });
    // Starts from the JSON the fake would send for the version and changes just the id, so the
    // rest of the answer stays well formed.
    auto hostile = fakes::catalogue_version_json(version);
    auto const id = hostile.find(R"("id":"EscV1")");
    ASSERT_NE(id, std::string::npos);
    // 12 is the length of "id":"EscV1" with its quotes and colon: 4 + 1 + 7. In the new id the
    // first ".." cancels the "x", and the other three climb three folders.
    hostile.replace(id, 12, R"("id":"x/../../../../escaped")");
    fake->script("/v2/project/Esc1/version", { FakeReply::ok("[" + hostile + "]") });

    EXPECT_EQ(rejected("modpack_install", R"({"projectId":"Esc1","mcVersion":null,"loader":null,"title":null})"),
              command_error_msg("invalid_input", "invalid input: the catalogue version id must be 1 to 64 ASCII "
                                                 "letters, digits, '-' or '_'"));
    // No request for the file means that the id was checked before the download began, not when
    // the file was to be named.
    EXPECT_EQ(fake->request_count(fakes::catalogue_file_path(version)), 0u);
    EXPECT_FALSE(fs::exists(m_dir.path() / "escaped.mrpack"));

    // The project id a search hit supplies is held to the same rule, before the catalogue is asked.
    auto const asked = fake->requests().size();
    EXPECT_EQ(rejected("modpack_install", R"({"projectId":"../../../../escaped","mcVersion":null,"loader":null,"title":null})"),
              command_error_msg("invalid_input", "invalid input: the catalogue project id must be 1 to 64 ASCII "
                                                 "letters, digits, '-' or '_'"));
    // The count of requests has not moved since the snapshot, so the project id was refused
    // without a single question to the catalogue.
    EXPECT_EQ(fake->requests().size(), asked);
    EXPECT_TRUE(instance_folders().empty());
    std::error_code error;
    EXPECT_TRUE(fs::is_empty(state->layout.cache_dir(), error) || !fs::exists(state->layout.cache_dir()));
}

// The bytes the process's live allocations hold now. Not the resident size: the sanitizers' allocator keeps freed
// blocks in a quarantine (256 MiB by default) that counts as resident, so a body streamed through small buffers
// would look held whole.
std::int64_t heap_in_use_bytes()
{
#if defined(ORVANE_ADDRESS_SANITIZER)
    // The sanitizer replaces malloc with its own allocator, so glibc's counters would not describe
    // these allocations.
    return static_cast<std::int64_t>(__sanitizer_get_current_allocated_bytes());
#else
    auto const info = mallinfo2();
    // glibc serves large requests by mapping memory and counts them in hblkhd, not in uordblks.
    // Without the second term, a body held in one large block would be missed. The result is
    // signed because callers subtract two readings, and the later one can be smaller.
    return static_cast<std::int64_t>(info.uordblks + info.hblkhd);
#endif
}

// The test has to look at the heap in the middle of the download, so the fake pauses the body, the
// test measures, and then the body runs on to the limit.
TEST_F(ModpackCommands, CataloguePackPastTheRealSizeLimitIsCutOffWhileStreaming)
{
    // This short content is only what the catalogue publishes; the scripted reply below takes its
    // place when the file is fetched.
    CatalogueVersion const huge { .id = "HugeV1", .project_id = "Huge1", .name = "Huge", .filename = "huge.mrpack",
                                  .content = "announced" };
    fakes::publish_project(*fake, "Huge1", { huge });
    auto const path = fakes::catalogue_file_path(huge);
    // No length announced: the body runs on until the launcher stops reading it, one byte past 512 MiB. It waits
    // once a MiB short of that, where a launcher that held the body would hold nearly all of it.
    FakeReply endless = FakeReply::ok(std::string(1 << 20, 'z'));
    endless.endless = true;
    // 511 MiB is 535,822,336 bytes, one MiB below the limit. The pause must come before the limit,
    // or the launcher would already have given up when the heap is measured.
    endless.hold_after = std::size_t { 511 } << 20;
    fake->script(path, { endless });
    // Read after the reply has been scripted, so the fake's own 1 MiB block is part of the
    // baseline and not charged to the launcher.
    auto const before = heap_in_use_bytes();
    auto const answers = std::make_shared<launcher::testing::Answers>();
    // Sent straight to the dispatcher, because rejected() returns the finished answer, and this
    // command cannot finish before the test releases the hold further down.
    ASSERT_TRUE(dispatcher.dispatch_command(launcher::testing::make_invoke(
        "modpack_install", R"({"projectId":"Huge1","mcVersion":null,"loader":null,"title":null})", answers)));
    // Measuring has to happen between this wait and the release. Earlier, little of the body has
    // arrived; later, the import may already have ended and freed what it held.
    fake->wait_for_holds(path);
    // A launcher that kept the body would show about 511 MiB here. The bound checked below, 64
    // MiB, is an eighth of that and leaves room for network and file buffers.
    auto const held = heap_in_use_bytes() - before;
    fake->release_holds();
    auto const answer = answers->wait_for(1).at(0);
    EXPECT_FALSE(answer.resolved) << answer.json;
    EXPECT_EQ(launcher::testing::parse<CommandError>(answer.json),
              command_error("modpack_too_large", "this modpack archive is larger than 512 MB"));
    // Streamed to a file, never held: the heap holds far less than the body received so far.
    EXPECT_LT(held, std::int64_t { 64 } << 20);
    EXPECT_TRUE(instance_folders().empty());
    std::error_code error;
    EXPECT_TRUE(fs::is_empty(state->layout.cache_dir(), error) || !fs::exists(state->layout.cache_dir()));
}

// A process-wide file-size limit for one scope, as a full disk or a quota stops a write; the signal that would end
// the process at the limit is ignored meanwhile, so the write fails with EFBIG instead.
class FileSizeLimit {
public:
    // The signal is ignored before the limit drops, since a write past the limit in between would
    // end the process. Only the soft limit is lowered: the hard one stays, because an ordinary
    // process can raise its soft limit again only up to the hard one.
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &m_before);
        m_signal = std::signal(SIGXFSZ, SIG_IGN);
        rlimit const limited { bytes, m_before.rlim_max };
        setrlimit(RLIMIT_FSIZE, &limited);
    }
    // A copy would restore the limit and the signal a second time, possibly while another limit is
    // in force.
    FileSizeLimit(FileSizeLimit const&) = delete;
    FileSizeLimit& operator=(FileSizeLimit const&) = delete;
    ~FileSizeLimit()
    {
        // Undone in the reverse order: the limit goes back up first, so the signal's old handling
        // returns only when the low limit is gone.
        setrlimit(RLIMIT_FSIZE, &m_before);
        std::signal(SIGXFSZ, m_signal);
    }

private:
    rlimit m_before {};
    // The handling that std::signal returned when the signal was set to be ignored, kept for the
    // destructor.
    void (*m_signal)(int) = nullptr;
};

// Both downloads break off part-way, one on the network side and one on the disk side. The error
// codes must tell them apart, since a player would act on them differently.
TEST_F(ModpackCommands, CataloguePackDownloadFailuresNameTheAddressOrTheWrite)
{
    CatalogueVersion const broken { .id = "CutV1", .project_id = "Cut1", .name = "Cut", .filename = "cut.mrpack",
                                    .content = std::string(4096, 'c') };
    fakes::publish_project(*fake, "Cut1", { broken });
    FakeReply cut = FakeReply::ok(broken.content);
    // The reply breaks off after 100 of the 4096 bytes of its body, so the download starts well
    // and then fails.
    cut.cut_after = 100;
    fake->script(fakes::catalogue_file_path(broken), { cut });
    auto const address = fmt::format("https://{}{}", fakes::catalogue_file_host, fakes::catalogue_file_path(broken));
    auto const failed = rejected("modpack_install", R"({"projectId":"Cut1","mcVersion":null,"loader":null,"title":null})");
    EXPECT_EQ(failed.code, "download_failed");
    EXPECT_TRUE(failed.message.starts_with(address + ": ")) << failed.message;
    // The search begins just past the address at the front, so a hit would mean that the message
    // gives the address twice.
    EXPECT_EQ(failed.message.find(address, address.size()), std::string::npos) << failed.message;

    // The body is 2 MiB and the limit below is 1 MiB, so the write fails half-way through a
    // download that has nothing wrong with it.
    CatalogueVersion const big { .id = "BigV1", .project_id = "Big1", .name = "Big", .filename = "big.mrpack",
                                 .content = std::string(2 << 20, 'b') };
    fakes::publish_project(*fake, "Big1", { big });
    // Declared outside the block so that the answer outlives the limit. The limit holds for the
    // whole process, so it is lifted before the assertions run and may print.
    CommandError unwritable;
    {
        FileSizeLimit const limit(1 << 20);
        unwritable = rejected("modpack_install", R"({"projectId":"Big1","mcVersion":null,"loader":null,"title":null})");
    }
    // A failed local write has a code of its own and a message that starts with the i/o error, not
    // with the download address as above.
    EXPECT_EQ(unwritable.code, "modpack_write_failed");
    EXPECT_TRUE(unwritable.message.starts_with("i/o error at ")) << unwritable.message;
    EXPECT_TRUE(instance_folders().empty());
}

// Fills the row by position, so the order of the values must follow the order of the fields in
// db::ModRow. The id is the instance and the file name, for example "source:sodium.jar". Leaving
// out the project, the version or the digest lets a test choose what the export can know about a
// file.
db::ModRow content_row(std::string const& instance, std::string const& file, std::string const& kind,
                       std::optional<std::string> project, std::optional<std::string> version,
                       std::optional<std::string> sha1)
{
    return db::ModRow { instance + ":" + file, instance, file, kind, "modrinth", std::move(project), std::move(version),
                        std::nullopt, std::move(sha1), true, true, "2026-01-01T00:00:00Z" };
}

// The round trip: an instance is put together by hand, exported, read back with the library's own
// archive reader, and imported by a second launcher that shares nothing with the first but the
// archive and the fake server.
TEST_F(ModpackCommands, ExportedPackImportsIntoAnotherDataFolder)
{
    CatalogueVersion const sodium { .id = "SodV1", .project_id = "Sodium1", .name = "Sodium", .filename = "sodium.jar",
                                    .content = "sodium bytes" };
    CatalogueVersion const lithium { .id = "LitV1", .project_id = "Lithium1", .name = "Lithium",
                                     .filename = "lithium.jar", .content = "lithium bytes" };
    fakes::publish_project(*fake, "Sodium1", { sodium });
    fakes::publish_project(*fake, "Lithium1", { lithium });

    // The row is written straight to the database and the files straight to disk, so the export
    // meets exactly the mix of cases set up here.
    db::InstanceRow source;
    source.id = "source";
    source.name = "Survival Pack";
    source.mc_version = "1.20.1";
    source.loader = "fabric";
    source.loader_version = "0.16.5";
    source.dir = (instances() / "source").string();
    source.memory_mb = 2048;
    source.created_at = source.updated_at = "2026-01-01T00:00:00Z";
    ASSERT_TRUE(state->db.upsert_instance(source));
    fs::path const dir = source.dir;
    // Each file stands for one case: two known to the catalogue, one added by hand, one disabled,
    // one with a project but no version, then settings, and last a world, which must stay out of
    // the pack.
    write_text(dir / "mods/sodium.jar", "sodium bytes");
    write_text(dir / "mods/lithium.jar", "lithium bytes");
    write_text(dir / "mods/local.jar", "made by hand");
    write_text(mods::disabled_file_path(source, mods::ContentKind::Mod, "off.jar"), "disabled");
    write_text(dir / "resourcepacks/half.zip", "no version id");
    write_text(dir / "options.txt", "fov:90");
    write_text(dir / "config/a/b.json", "{}");
    write_text(dir / "defaultconfigs/x.toml", "x = 1");
    write_text(dir / "saves/world/level.dat", "a world");
    write_text(m_dir.path() / "outside/secret.txt", "secret");
    // None of the three links may reach the pack. The first leads out of the instance, the second
    // points back at its own parent folder, so a walk that followed it would go round in circles,
    // and the third is a single linked file.
    fs::create_directory_symlink(m_dir.path() / "outside", dir / "config/away");
    fs::create_directory_symlink(dir / "config", dir / "config/a/loop");
    fs::create_symlink(m_dir.path() / "outside/secret.txt", dir / "config/linked.txt");
    // Sodium's digest is recorded; Lithium's is computed from the file.
    ASSERT_TRUE(state->db.upsert_mod(content_row("source", "sodium.jar", "mods", "Sodium1", "SodV1",
                                                 core::sha1_hex("sodium bytes"))));
    ASSERT_TRUE(state->db.upsert_mod(content_row("source", "lithium.jar", "mods", "Lithium1", "LitV1", std::nullopt)));
    // Both ids are recorded, yet the file is disabled, so it appears neither among the files nor
    // among the overrides.
    ASSERT_TRUE(state->db.upsert_mod(content_row("source", "off.jar", "mods", "Off1", "OffV1", std::nullopt)));
    // Without a version id the catalogue cannot be asked for this exact file, so the export packs
    // its bytes as an override.
    ASSERT_TRUE(state->db.upsert_mod(content_row("source", "half.zip", "resourcepacks", "Half1", std::nullopt, std::nullopt)));
    // No such file is on disk. The row is passed over, and the export still succeeds.
    ASSERT_TRUE(state->db.upsert_mod(content_row("source", "gone.jar", "mods", "Gone1", "GoneV1", std::nullopt)));

    auto const dest = m_dir.path() / "exports/survival-pack-pack.zip";
    auto const summary = resolved<ArchiveSummary>(
        "modpack_export", fmt::format(R"({{"instanceId":"source","path":"{}"}})", dest.string()));
    // Read back through the library's reader, so the checks see what an import would see and not
    // what the export believes it wrote.
    auto const opened = mods::open_modpack_archive(dest);
    ASSERT_TRUE(opened) << opened.error().text();
    auto const& pack = opened->pack;
    EXPECT_EQ(pack.name, "Survival Pack");
    EXPECT_EQ(pack.summary, "Survival Pack · Minecraft 1.20.1 · fabric");
    EXPECT_EQ(pack.loader_version, "0.16.5");
    // The files come out ordered by path, lithium before sodium, although the rows were added the
    // other way round. Neither has an address: the two ids are what an importer uses to find them
    // again.
    ASSERT_EQ(pack.files.size(), 2u);
    EXPECT_EQ(pack.files[0], (mods::PackFile { "mods/lithium.jar", core::sha1_hex("lithium bytes"), std::nullopt,
                                               "Lithium1", "LitV1", 13 }));
    EXPECT_EQ(pack.files[1], (mods::PackFile { "mods/sodium.jar", core::sha1_hex("sodium bytes"), std::nullopt,
                                               "Sodium1", "SodV1", 12 }));
    // The order counts in this comparison: content that the catalogue cannot supply comes first,
    // then options.txt, then the config folders.
    EXPECT_EQ(pack.overrides, (std::vector<std::string> { "mods/local.jar", "resourcepacks/half.zip", "options.txt",
                                                          "config/a/b.json", "defaultconfigs/x.toml" }));
    // The lengths in the order of the lists above: lithium 13, sodium 12, local.jar 12, half.zip
    // 13, options.txt 6, b.json 2 and x.toml 5, together 63.
    auto const content_bytes = 13 + 12 + 12 + 13 + 6 + 2 + 5;
    // Seven is the 2 files plus the 5 overrides; the manifest is left out of that count, but its
    // size is part of the bytes. The sizes are those of the contents before compression.
    EXPECT_EQ(summary, (ArchiveSummary { dest.string(), 7, mods::write_modpack_manifest(pack).size() + content_bytes }));
    auto const activity = state->db.recent_activity(1);
    ASSERT_TRUE(activity && activity->size() == 1);
    EXPECT_EQ(activity->front().message, "exported Survival Pack as a modpack");
    EXPECT_EQ(activity->front().details, "2 files, 5 overrides");

    EXPECT_EQ(rejected("modpack_export", fmt::format(R"({{"instanceId":"nope","path":"{}"}})", dest.string())).code,
              "not_found");
    EXPECT_EQ(rejected("modpack_export", R"({"instanceId":"source","path":"  "})"),
              command_error_msg("invalid_input", "invalid input: choose where to save the pack"));

    // A second launcher with a data folder of its own fetches the catalogue files again by their version ids.
    auto options = this->options();
    // A data folder of its own gives the second launcher an empty database and no instances. The
    // folder and the route to the fake must both be set before build(), which takes the options
    // over.
    options.layout = core::DataLayout { m_dir.path() / "second" };
    launcher::testing::route_to(options, *fake);
    auto second = build(std::move(options));
    ASSERT_TRUE(second);
    CommandDispatcher other { m_runtime, events };
    register_mods_commands(other, second);
    // From here on the call helpers reach the second launcher. The pointer must go back before the
    // test ends, because other is a local and the fixture's target would outlive it.
    target = &other;
    auto const result = resolved<ModpackResult>("modpack_import", import_args(dest));
    target = &dispatcher;
    EXPECT_EQ(result.name, "Survival Pack");
    EXPECT_EQ(result.files, 2u);
    EXPECT_EQ(result.overrides, 5u);
    EXPECT_EQ(result.skipped, 0u);
    // The fake serves both launchers, so a count of one covers the export and the import together:
    // each version is looked up a single time.
    EXPECT_EQ(fake->request_count("/v2/version/SodV1"), 1u);
    EXPECT_EQ(fake->request_count("/v2/version/LitV1"), 1u);
    fs::path const copy = m_dir.path() / "second/instances" / result.instance_id;
    // Checks every packed file in the copy, catalogue files and overrides alike. A file that
    // cannot be read compares as "<missing>", which differs from each expected text and makes the
    // failure easy to recognise.
    for (auto const& [file, text] : std::vector<std::pair<std::string, std::string>> {
             { "mods/sodium.jar", "sodium bytes" }, { "mods/lithium.jar", "lithium bytes" },
             { "mods/local.jar", "made by hand" }, { "resourcepacks/half.zip", "no version id" },
             { "options.txt", "fov:90" }, { "config/a/b.json", "{}" }, { "defaultconfigs/x.toml", "x = 1" } })
        EXPECT_EQ(core::read_file_bytes(copy / file).value_or("<missing>"), text) << file;
    EXPECT_FALSE(fs::exists(copy / "saves/world"));
    EXPECT_FALSE(fs::exists(copy / "config/linked.txt"));
    EXPECT_FALSE(fs::exists(copy / "config/away"));
    // Only the two catalogue files get rows. The overrides do not, not even mods/local.jar, which
    // lies in the mods folder.
    auto rows = second->db.list_mods(result.instance_id).value_or(std::vector<db::ModRow> {});
    ASSERT_EQ(rows.size(), 2u);
    for (auto const& row : rows)
        EXPECT_EQ(row.source, "modpack");
    // The first launcher still has the five rows added above, so neither the export nor the other
    // launcher's import has touched its records.
    EXPECT_TRUE(state->db.list_mods("source").value_or(std::vector<db::ModRow> {}).size() == 5u);
}

} // namespace
