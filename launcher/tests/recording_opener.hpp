// A folder opener for tests: records what it was asked to open, as "folder <path>" or "file <path>", and fails on
// cue instead of starting a desktop program.
#pragma once

#include "commands/system/folder_opener.hpp"

#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::launcher::testing {

class RecordingOpener final : public FolderOpener {
public:
    Status open_folder(std::filesystem::path const& folder) override { return note("folder ", folder); }
    Status open_file(std::filesystem::path const& file) override { return note("file ", file); }

    std::vector<std::string> opened()
    {
        std::lock_guard const lock(m_mutex);
        return m_opened;
    }

    // Set before the command runs: every later request is recorded, then fails with this text.
    std::optional<std::string> failure;

private:
    Status note(std::string_view kind, std::filesystem::path const& path)
    {
        std::lock_guard const lock(m_mutex);
        m_opened.push_back(std::string(kind) + path.string());
        if (failure)
            return fail(core::CoreError::other(*failure));
        return {};
    }

    std::mutex m_mutex;
    std::vector<std::string> m_opened;
};

} // namespace orvane::launcher::testing
