// Reads what the database logs: the launcher's logger is installed once per test process into a temporary
// folder, and each capture returns the lines written to its file since the capture began.
#pragma once

#include <orvane/core/log.hpp>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace orvane::db::testing {

class LogCapture {
public:
    LogCapture() : m_start(current_size()) { }

    [[nodiscard]] std::string text() const
    {
        std::ifstream in(log_file(), std::ios::binary);
        in.seekg(static_cast<std::streamoff>(m_start));
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

private:
    static std::filesystem::path const& log_file()
    {
        static std::filesystem::path const file = [] {
            std::string pattern = (std::filesystem::temp_directory_path() / "orvane-db-log-XXXXXX").string();
            if (::mkdtemp(pattern.data()) == nullptr)
                std::abort();
            if (!core::init_logging(pattern))
                ADD_FAILURE() << "the launcher's logger could not start";
            return std::filesystem::path(pattern) / "launcher.log";
        }();
        return file;
    }

    static std::uintmax_t current_size()
    {
        std::error_code ignored;
        auto const size = std::filesystem::file_size(log_file(), ignored);
        return ignored ? 0 : size;
    }

    std::uintmax_t m_start;
};

} // namespace orvane::db::testing
