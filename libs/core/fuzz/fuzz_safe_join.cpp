// Whatever the text, a joined path lies lexically inside the base: it begins with the base's components, and each
// component after them is one plain name from the text, never "." or "..". A text with a ".." segment, a NUL byte,
// a leading separator or a drive is always refused.
#include <orvane/core/paths.hpp>

#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

bool is_separator(char c)
{
    return c == '/' || c == '\\';
}

struct Segments {
    std::size_t names = 0; // Segments that are neither empty nor ".".
    bool has_parent = false;
};

Segments split(std::string_view text)
{
    Segments segments;
    std::size_t start = 0;
    while (start <= text.size()) {
        auto end = start;
        while (end < text.size() && !is_separator(text[end]))
            ++end;
        auto const segment = text.substr(start, end - start);
        if (segment == "..")
            segments.has_parent = true;
        else if (!segment.empty() && segment != ".")
            ++segments.names;
        start = end + 1;
    }
    return segments;
}

bool starts_with_drive(std::string_view text)
{
    return text.size() >= 2 && ((text[0] >= 'a' && text[0] <= 'z') || (text[0] >= 'A' && text[0] <= 'Z'))
        && text[1] == ':';
}

void check(bool invariant)
{
    if (!invariant)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    std::string_view const text(reinterpret_cast<char const*>(data), size);
    std::filesystem::path const base("/srv/orvane/base");
    auto const joined = orvane::core::safe_join(base, text);
    if (!joined)
        return 0;

    auto const segments = split(text);
    check(!segments.has_parent);
    check(text.find('\0') == std::string_view::npos);
    check(!is_separator(text.front()) && !starts_with_drive(text));

    auto component = joined->begin();
    for (auto const& part : base) {
        check(component != joined->end() && *component == part);
        ++component;
    }
    std::size_t added = 0;
    for (; component != joined->end(); ++component, ++added) {
        auto const& name = component->native();
        check(!name.empty() && name != "." && name != "..");
        check(name.find_first_of("/\\") == std::string::npos);
    }
    check(added == segments.names);
    check(orvane::core::is_inside_dir(base, *joined));
    return 0;
}
