// What the launcher benchmarks share to set up: a stop when set-up fails, and the state options of a data folder
// under a temporary folder, on the loopback fake when one stands in for the services.
#pragma once

#include "state/app_state.hpp"

#include <orvane/fakes/fake_server.hpp>

#include <cstdlib>
#include <filesystem>

namespace orvane::launcher::bench {

// A bench that cannot set up measures nothing.
inline void check(bool ok)
{
    if (!ok)
        std::abort();
}

inline StateOptions bench_state_options(std::filesystem::path const& folder)
{
    StateOptions options;
    options.layout = { folder / "data" };
    options.token_key_file = folder / "config/token-key";
    return options;
}

inline StateOptions bench_state_options(std::filesystem::path const& folder, fakes::FakeServer const& fake)
{
    auto options = bench_state_options(folder);
    options.http.connect_to = fake.connect_to();
    options.http.extra_ca_file = fake.ca_file();
    return options;
}

} // namespace orvane::launcher::bench
