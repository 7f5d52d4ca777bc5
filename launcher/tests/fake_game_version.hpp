// The test game published as version 1.20.4 by a plain loopback fake of the game vendor, for the tests that install
// and launch it through the real orvane-cmd.
#pragma once

#include "orvane_cmd_runner.hpp"

#include <orvane/core/digest.hpp>
#include <orvane/core/file_io.hpp>
#include <orvane/fakes/fake_server.hpp>

#include <fmt/format.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>

namespace orvane::launcher::testing {

// Scripts the game's jar, its library, its version document and the version list on `fake`, and writes the
// endpoints file that points orvane-cmd's vendor at it.
inline void publish_fake_game_version(fakes::FakeServer& fake, std::filesystem::path const& endpoints_file)
{
    auto const base = fmt::format("http://127.0.0.1:{}", fake.port());
    std::ofstream(endpoints_file) << fmt::format(R"({{"vendor_meta": "{}"}})", base);
    auto const client = core::read_file_bytes(ORVANE_FAKE_GAME_JAR).value_or("");
    auto const library = core::read_file_bytes(ORVANE_FAKE_LIBRARY_JAR).value_or("");
    fake.script("/client.jar", { fakes::Reply::ok(client) });
    fake.script("/fake-library.jar", { fakes::Reply::ok(library) });
    auto const document = fmt::format(R"({{
  "id": "1.20.4", "type": "release", "mainClass": "orvane.fakegame.FakeGame",
  "downloads": {{"client": {{"url": "{0}/client.jar", "sha1": "{1}", "size": {2}}}}},
  "arguments": {{"game": ["--version", "${{version_name}}"], "jvm": ["-cp", "${{classpath}}"]}},
  "libraries": [{{"name": "orvane.test:fake-library:1.0", "downloads": {{"artifact": {{
    "path": "orvane/test/fake-library/1.0/fake-library-1.0.jar", "url": "{0}/fake-library.jar", "sha1": "{3}",
    "size": {4}}}}}}}]
}})",
                                      base, core::sha1_hex(client), client.size(), core::sha1_hex(library),
                                      library.size());
    fake.script("/v1/packages/1.20.4.json", { fakes::Reply::ok(document) });
    fake.script("/mc/game/version_manifest_v2.json",
                { fakes::Reply::ok(fmt::format(R"({{"latest": {{"release": "1.20.4", "snapshot": "1.20.4"}}, "versions": [
            {{"id": "1.20.4", "type": "release", "url": "{}/v1/packages/1.20.4.json", "sha1": "{}"}}]}})",
                                               base, core::sha1_hex(document))) });
}

// One data folder and one orvane-cmd process per command, whose game vendor is the fake publishing the test game.
class FakeGameCmdTest : public OrvaneCmdTest {
protected:
    void SetUp() override
    {
        auto server = fakes::FakeServer::start({});
        ASSERT_TRUE(server) << server.error().message();
        fake = std::move(*server);
        publish_fake_game_version(*fake, endpoints_file);
    }

    Environment environment() const override
    {
        auto environment = OrvaneCmdTest::environment();
        environment.emplace_back("ORVANE_ENDPOINTS", endpoints_file.string());
        return environment;
    }

    std::unique_ptr<fakes::FakeServer> fake;
    std::filesystem::path endpoints_file = m_dir.path() / "endpoints.json";
};

} // namespace orvane::launcher::testing
