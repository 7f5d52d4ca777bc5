/*
 * Reads and writes the licence answer in a server folder's eula.txt. read_eula splits the text
 * into lines and looks for one that accepts recognises, while write_eula builds the whole text
 * anew without looking at the old file.
 */
#include <orvane/core/ascii_case.hpp>
#include <orvane/core/file_io.hpp>
#include <orvane/core/text_lines.hpp>
#include <orvane/core/utf8.hpp>
#include <orvane/servers/eula.hpp>

#include <fmt/format.h>

#include <algorithm>

namespace orvane::servers {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t max_eula_bytes = 1 << 20; // The vendor's file is a few lines.

// Splits at the first '=' and ignores ASCII case and outer whitespace: " EULA = True " counts, but
// "eula=true=1" leaves the value "true=1" and does not.
bool accepts(std::string_view line)
{
    auto const text = core::trim_unicode_whitespace(line);
    if (text.empty() || text.starts_with('#') || text.starts_with('!'))
        return false;
    auto const equals = text.find('=');
    if (equals == std::string_view::npos)
        return false;
    return core::equals_ignoring_ascii_case(core::trim_unicode_whitespace(text.substr(0, equals)), "eula")
        && core::equals_ignoring_ascii_case(core::trim_unicode_whitespace(text.substr(equals + 1)), "true");
}

} // namespace

bool read_eula(fs::path const& server_dir)
{
    auto const text = core::read_document_file(server_dir / "eula.txt", max_eula_bytes);
    // A file that could not be read or is not UTF-8 counts as not accepted; the caller gets no
    // error to tell the cases apart.
    if (!text || !core::is_valid_utf8(*text))
        return false;
    auto const lines = core::split_lines(*text);
    return std::any_of(lines.begin(), lines.end(), accepts);
}

Status write_eula(fs::path const& server_dir, bool accepted)
{
    auto const text = fmt::format(
        "#By changing the setting below to TRUE you are indicating your agreement to the\n"
        "#Minecraft End User License Agreement ({}).\n"
        "#Written by Orvane Launcher on the user's instruction.\n"
        "eula={}\n",
        eula_url, accepted ? "true" : "false");
    return core::replace_file(server_dir / "eula.txt", text);
}

} // namespace orvane::servers
