// Any text reads as a server.properties file that validates without failing and writes back to text that reads
// into the same lines: the same blanks, comments and entries, each key and value unchanged. A comment's trailing
// carriage returns may be dropped, as a line end takes them.
#include <orvane/core/properties.hpp>
#include <orvane/servers/server_properties.hpp>

#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <variant>

namespace {

using orvane::core::PropertyLine;

std::string_view without_trailing_returns(std::string_view text)
{
    while (!text.empty() && text.back() == '\r')
        text.remove_suffix(1);
    return text;
}

bool same_line(PropertyLine const& written, PropertyLine const& read)
{
    auto const* comment = std::get_if<PropertyLine::Comment>(&written.content);
    auto const* read_comment = std::get_if<PropertyLine::Comment>(&read.content);
    if (comment && read_comment)
        return without_trailing_returns(comment->text) == without_trailing_returns(read_comment->text);
    return written == read;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    std::string_view const text(reinterpret_cast<char const*>(data), size);
    auto const file = orvane::core::parse_properties(text);
    (void)orvane::servers::validate_server_properties(file);
    (void)orvane::servers::listed_entries(file);
    (void)orvane::servers::property_u16(file, "server-port");
    (void)orvane::servers::default_server_properties(file, "Fuzz", 25565, 20);

    auto const again = orvane::core::parse_properties(orvane::core::render_properties(file));
    if (again.lines.size() != file.lines.size())
        std::abort();
    for (std::size_t i = 0; i < file.lines.size(); ++i)
        if (!same_line(file.lines[i], again.lines[i]))
            std::abort();
    return 0;
}
