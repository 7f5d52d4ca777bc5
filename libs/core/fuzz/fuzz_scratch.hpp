// The folder an archive-reading fuzz target owns: made once per process, emptied before each input and removed at
// exit, so runs stay independent and nothing is left behind.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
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

} // namespace orvane::fuzzing
