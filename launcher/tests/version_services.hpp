// The game vendor's and the loader makers' services as one loopback TLS fake behind their real addresses, for the
// command tests that install versions through version_install.
#pragma once

#include "state_fixture.hpp"

#include <orvane/core/digest.hpp>
#include <orvane/fakes/fake_server.hpp>

#include <fmt/format.h>

#include <memory>
#include <string>

namespace orvane::launcher::testing {

// One published file: its host and path on the fake, its bytes and their digest.
struct Served {
    std::string host;
    std::string path;
    std::string body;
    std::string url() const { return fmt::format("https://{}{}", host, path); }
    std::string sha1() const { return core::sha1_hex(body); }
};

// `more_hosts`: other services the same fake stands in for (their paths must not collide with these).
inline Result<std::unique_ptr<fakes::FakeServer>> start_version_services(std::vector<std::string> more_hosts = {})
{
    std::vector<std::string> hosts { "piston-meta.mojang.com", "piston-data.mojang.com", "libraries.minecraft.net",
        "resources.download.minecraft.net", "meta.fabricmc.net", "maven.fabricmc.net", "meta.quiltmc.org",
        "maven.quiltmc.org" };
    hosts.insert(hosts.end(), more_hosts.begin(), more_hosts.end());
    return fakes::FakeServer::start({ fakes::Transport::Tls, std::move(hosts) });
}

inline void serve(fakes::FakeServer& fake, Served const& file)
{
    fake.script(file.path, { fakes::Reply::ok(file.body) });
}

} // namespace orvane::launcher::testing
