#include <orvane/core/file_io.hpp>
#include <orvane/core/utf8.hpp>
#include <orvane/diagnostics/log_file.hpp>

#include <fmt/format.h>

#include <system_error>

namespace orvane::diagnostics {

namespace {

using core::CoreError;

enum class LogFileFault { Compressed = 1, NotText };

// Why a readable file is still no log, worded for the error a player reads ("i/o error at <path>: ...").
class LogFileCategory final : public std::error_category {
public:
    [[nodiscard]] char const* name() const noexcept override { return "log file"; }
    [[nodiscard]] std::string message(int fault) const override
    {
        if (static_cast<LogFileFault>(fault) == LogFileFault::Compressed)
            return "the file is gzip-compressed; unpack it first and choose the log inside";
        return "the file is not UTF-8 text";
    }
};

std::error_code make_error(LogFileFault fault)
{
    static LogFileCategory const category;
    return { static_cast<int>(fault), category };
}

bool is_gzip(std::string_view bytes)
{
    return bytes.starts_with("\x1f\x8b");
}

std::string size_text(std::size_t bytes)
{
    constexpr std::size_t mebibyte = 1024 * 1024;
    if (bytes >= mebibyte && bytes % mebibyte == 0)
        return fmt::format("{} MiB", bytes / mebibyte);
    return fmt::format("{} bytes", bytes);
}

CoreError too_large(std::filesystem::path const& file, std::size_t max_bytes)
{
    return CoreError::invalid_input(fmt::format("{} is larger than {}, the most a log analysis reads; paste the part "
                                                "around the crash instead",
                                                file.string(), size_text(max_bytes)));
}

} // namespace

Result<std::string> read_log_text(std::filesystem::path const& file, std::size_t max_bytes)
{
    // Refused before opening when the size is known, with the advice a player needs; the document read refuses
    // what is no regular file (a FIFO would hang the analysis) and a file that grew past the limit meanwhile.
    std::error_code error;
    if (auto const size = std::filesystem::file_size(file, error); !error && size > max_bytes)
        return fail(too_large(file, max_bytes));
    auto bytes = ORVANE_TRY(core::read_document_file(file, max_bytes));
    if (is_gzip(bytes))
        return fail(CoreError::io(file, make_error(LogFileFault::Compressed)));
    if (!core::is_valid_utf8(bytes))
        return fail(CoreError::io(file, make_error(LogFileFault::NotText)));
    return bytes;
}

} // namespace orvane::diagnostics
