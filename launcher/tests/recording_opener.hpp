// A folder opener for tests: records what it was asked to open, as "folder <path>" or "file <path>", and the
// thread that asked, and fails on cue instead of starting a desktop program.
#pragma once

#include "commands/system/folder_opener.hpp"

#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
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

    std::vector<std::thread::id> threads()
    {
        std::lock_guard const lock(m_mutex);
        return m_threads;
    }

    // Set before the command runs: every later request is recorded, then fails with this text.
    std::optional<std::string> failure;

private:
    Status note(std::string_view kind, std::filesystem::path const& path)
    {
        std::lock_guard const lock(m_mutex);
        m_opened.push_back(std::string(kind) + path.string());
        m_threads.push_back(std::this_thread::get_id());
        if (failure)
            return fail(core::CoreError::other(*failure));
        return {};
    }

    std::mutex m_mutex;
    std::vector<std::string> m_opened;
    std::vector<std::thread::id> m_threads;
};

} // namespace orvane::launcher::testing
