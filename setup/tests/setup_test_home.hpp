// A user of their own for each setup test: home, data, configuration, temporary and local-data folders under
// one temporary folder, given to the setup through the environment it reads.
#pragma once

#include "temp_dir.hpp"

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace orvane::testing {

class SetupTestHome {
public:
    SetupTestHome()
    {
        for (auto const& [name, folder] : variables())
            std::filesystem::create_directories(folder);
    }

    [[nodiscard]] std::filesystem::path root() const { return m_root.path(); }
    [[nodiscard]] std::filesystem::path home() const { return root() / "home"; }
    [[nodiscard]] std::filesystem::path desktop() const { return home() / "Desktop"; }
    [[nodiscard]] std::filesystem::path applications() const { return root() / "data" / "applications"; }
    [[nodiscard]] std::filesystem::path entry() const { return root() / "config" / "orvane-launcher" / "uninstall.json"; }
    [[nodiscard]] std::filesystem::path log() const { return root() / "tmp" / "orvane-setup.log"; }
    [[nodiscard]] std::filesystem::path local() const { return root() / "local"; }

    [[nodiscard]] std::vector<std::pair<std::string, std::filesystem::path>> variables() const
    {
        return { { "HOME", home() },
                 { "XDG_DATA_HOME", root() / "data" },
                 { "XDG_CONFIG_HOME", root() / "config" },
                 { "TMPDIR", root() / "tmp" },
                 { "LOCALAPPDATA", local() } };
    }

    SetupTestHome(SetupTestHome const&) = delete;
    SetupTestHome& operator=(SetupTestHome const&) = delete;
    // The environment goes back as it was: the next test's temporary folder must not lie in this one.
    ~SetupTestHome()
    {
        for (auto const& [name, value] : m_saved) {
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
    }

    // For tests that call the engine in this process.
    void apply()
    {
        for (auto const& [name, folder] : variables()) {
            char const* old = std::getenv(name.c_str());
            m_saved.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
            ::setenv(name.c_str(), folder.c_str(), 1);
        }
    }

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;
    TempDir m_root;
};

} // namespace orvane::testing
