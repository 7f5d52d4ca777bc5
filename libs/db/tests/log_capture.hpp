// Reads what the database logs: the launcher's logger is installed once per test process into a temporary
// folder, and each capture returns the lines written to its file since the capture began.
#pragma once

#include <orvane/core/log.hpp>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace orvane::db::testing {

class LogCapture {
public:
    LogCapture() : m_start(current_size()) { }

    [[nodiscard]] std::string text() const
    {
        std::string text;
        std::array<char, 4096> buffer {};
        for (auto at = m_start;;) {
            auto const count = ::pread(log_descriptor(), buffer.data(), buffer.size(), at);
            if (count <= 0)
                return text;
            text.append(buffer.data(), static_cast<std::size_t>(count));
            at += count;
        }
    }

private:
    // The log file, read through a descriptor of its own. Its folder goes as soon as the logger and this
    // descriptor hold the file, so no test process leaves one behind, not even one ended by a time limit.
    static int log_descriptor()
    {
        static int const descriptor = [] {
            std::string pattern = (std::filesystem::temp_directory_path() / "orvane-db-log-XXXXXX").string();
            if (::mkdtemp(pattern.data()) == nullptr)
                std::abort();
            if (!core::init_logging(pattern))
                ADD_FAILURE() << "the launcher's logger could not start";
            auto const file = std::filesystem::path(pattern) / "launcher.log";
            int const opened = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
            std::error_code ignored;
            std::filesystem::remove_all(pattern, ignored);
            if (opened < 0)
                std::abort();
            return opened;
        }();
        return descriptor;
    }

    static off_t current_size()
    {
        struct stat status { };
        return ::fstat(log_descriptor(), &status) == 0 ? status.st_size : 0;
    }

    off_t m_start;
};

} // namespace orvane::db::testing
