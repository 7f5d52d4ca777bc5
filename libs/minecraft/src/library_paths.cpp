/*
 * Works out where a library belongs on disk and which URL it is downloaded from. Both answers
 * prefer what the library's download entry states and otherwise derive a path from its Maven name.
 * The disk path must then name a file under the libraries folder, and the URL must be http or
 * https, before either is returned.
 */
#include <orvane/minecraft/library_paths.hpp>

#include <orvane/core/ascii_case.hpp>
#include <orvane/core/error.hpp>
#include <orvane/core/paths.hpp>

#include <fmt/format.h>

#include <algorithm>
#include <vector>

namespace orvane::minecraft {

// "org.example:tool:1.2:linux@zip" becomes "org/example/tool/1.2/tool-1.2-linux.zip". Without "@"
// the extension is jar, without a fourth part the classifier is left out, and parts after the
// fourth are ignored.
Result<std::string> maven_path(std::string_view name)
{
    auto coordinate = name;
    std::string_view extension = "jar";
    if (auto const at = name.find('@'); at != std::string_view::npos) {
        coordinate = name.substr(0, at);
        extension = name.substr(at + 1);
    }
    std::vector<std::string_view> parts;
    for (;;) {
        auto const colon = coordinate.find(':');
        // For the last part colon is npos, and substr then takes the rest of the text.
        parts.push_back(coordinate.substr(0, colon));
        if (colon == std::string_view::npos)
            break;
        coordinate.remove_prefix(colon + 1);
    }
    if (parts.size() < 3)
        return fail(core::CoreError::invalid_input(fmt::format("malformed maven coordinates: {}", name)));
    auto const artifact = parts[1];
    auto const version = parts[2];
    auto const file = parts.size() >= 4 ? fmt::format("{}-{}-{}.{}", artifact, version, parts[3], extension)
                                        : fmt::format("{}-{}.{}", artifact, version, extension);
    std::string group(parts[0]);
    // Dots become folders in the group only; those in the artifact and version stay.
    std::replace(group.begin(), group.end(), '.', '/');
    return fmt::format("{}/{}/{}/{}", group, artifact, version, file);
}

// An artifact entry without a path falls back to the Maven name.
Result<std::string> library_relative_path(Library const& library)
{
    if (library.downloads.artifact && library.downloads.artifact->path)
        return *library.downloads.artifact->path;
    return maven_path(library.name);
}

Result<std::filesystem::path> library_file(Library const& library, std::filesystem::path const& libraries_dir)
{
    auto const relative = ORVANE_TRY(library_relative_path(library));
    auto file = ORVANE_TRY(core::safe_join(libraries_dir, relative));
    // "." or "a/" names a folder, not a file: a download there would fail after writing its part beside it.
    auto const name = file.lexically_normal().filename();
    // Normalising shows what the path really names: "a/.." ends at the libraries folder itself.
    // The raw text is tested as well, since a trailing backslash is an ordinary file name
    // character on POSIX systems.
    if (name.empty() || name == "." || name == ".." || relative.ends_with('/') || relative.ends_with('\\')
        || file.lexically_normal() == libraries_dir.lexically_normal())
        return fail(core::CoreError::invalid_input(
            fmt::format("library {} has a path that names no file: \"{}\"", library.name, relative)));
    return file;
}

// Only http and https ever reach the network; another scheme is named with its library here, where it is known.
Result<std::string> checked_scheme(Library const& library, std::string url)
{
    auto const colon = url.find("://");
    auto const scheme = core::ascii_lowercase(std::string_view(url).substr(0, colon == std::string::npos ? 0 : colon));
    if (scheme != "https" && scheme != "http")
        return fail(core::CoreError::invalid_input(
            fmt::format("library {} has a download URL that is not http or https: {}", library.name, url)));
    return url;
}

// An empty artifact URL counts as missing, so the repository is used instead.
Result<std::string> library_download_url(Library const& library)
{
    if (library.downloads.artifact && !library.downloads.artifact->url.empty())
        return checked_scheme(library, library.downloads.artifact->url);
    if (!library.url)
        return fail(core::CoreError::invalid_input(
            fmt::format("library {} has neither a download URL nor a repository", library.name)));
    std::string_view repository = *library.url;
    while (repository.ends_with('/'))
        repository.remove_suffix(1);
    auto const path = ORVANE_TRY(maven_path(library.name));
    return checked_scheme(library, fmt::format("{}/{}", repository, path));
}

} // namespace orvane::minecraft
