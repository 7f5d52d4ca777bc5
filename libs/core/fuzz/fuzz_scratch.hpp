// The folder an archive-reading fuzz target owns (made once per process, emptied before each input and removed at
// exit, so runs stay independent and nothing is left behind), and the checks of what an unpack left in it.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <optional>
#include <string>

namespace orvane::fuzzing {

// Inputs above this are skipped: real natives jars, packs and instance archives in the seeds are far smaller, and a
// bounded input keeps each run quick.
inline constexpr std::size_t max_archive_input = std::size_t { 1 } << 20;

class Scratch {
public:
    Scratch()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "orvane-fuzz-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            std::abort();
        m_root = pattern;
    }
    Scratch(Scratch const&) = delete;
    Scratch& operator=(Scratch const&) = delete;
    ~Scratch()
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_root, ignored);
    }

    // Empties the folder and returns it.
    std::filesystem::path const& fresh()
    {
        for (auto const& entry : std::filesystem::directory_iterator(m_root))
            std::filesystem::remove_all(entry.path());
        return m_root;
    }

    // Writes the input to `name` inside the folder.
    std::filesystem::path write(std::string const& name, std::uint8_t const* data, std::size_t size) const
    {
        auto const file = m_root / name;
        std::filesystem::create_directories(file.parent_path());
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<char const*>(data), static_cast<std::streamsize>(size));
        if (!out)
            std::abort();
        return file;
    }

private:
    std::filesystem::path m_root;
};

// One per process; a static destroyed at exit, which libFuzzer reaches by exit() after -runs or -max_total_time.
inline Scratch& scratch()
{
    static Scratch folder;
    return folder;
}

// One input as an archive file in the emptied scratch folder, beside an empty folder to unpack it into.
struct ArchiveInput {
    std::filesystem::path root;
    std::filesystem::path archive;
    std::filesystem::path folder;
};

// None for an input above max_archive_input.
inline std::optional<ArchiveInput> archive_input(std::string const& archive_name, std::string const& folder_name,
                                                 std::uint8_t const* data, std::size_t size)
{
    if (size > max_archive_input)
        return std::nullopt;
    auto& folder = scratch();
    ArchiveInput input { folder.fresh(), folder.write(archive_name, data, size), {} };
    input.folder = input.root / folder_name;
    std::filesystem::create_directories(input.folder);
    return input;
}

// Aborts unless everything below `folder` is a regular file or a folder: no link, device or pipe was unpacked.
inline void require_plain_tree(std::filesystem::path const& folder)
{
    for (auto const& entry : std::filesystem::recursive_directory_iterator(folder))
        if (entry.is_symlink() || !(entry.is_regular_file() || entry.is_directory()))
            std::abort();
}

// Aborts unless everything in the input's root is its archive, a folder on the way to it, or lies in its folder:
// nothing was written anywhere else.
inline void require_nothing_beside(ArchiveInput const& input)
{
    auto const within = [](std::filesystem::path const& inner, std::filesystem::path const& outer) {
        auto const relative = inner.lexically_relative(outer);
        return !relative.empty() && *relative.begin() != "..";
    };
    for (auto const& entry : std::filesystem::recursive_directory_iterator(input.root))
        if (!within(input.archive, entry.path()) && !within(entry.path(), input.folder))
            std::abort();
}

} // namespace orvane::fuzzing
