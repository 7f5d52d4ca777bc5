#include <orvane/minecraft/library_paths.hpp>

#include <orvane/core/error.hpp>
#include <orvane/core/paths.hpp>

#include <fmt/format.h>

#include <algorithm>
#include <vector>

namespace orvane::minecraft {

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
    std::replace(group.begin(), group.end(), '.', '/');
    return fmt::format("{}/{}/{}/{}", group, artifact, version, file);
}

Result<std::string> library_relative_path(Library const& library)
{
    if (library.downloads.artifact && library.downloads.artifact->path)
        return *library.downloads.artifact->path;
    return maven_path(library.name);
}

Result<std::filesystem::path> library_file(Library const& library, std::filesystem::path const& libraries_dir)
{
    auto const relative = ORVANE_TRY(library_relative_path(library));
    return core::safe_join(libraries_dir, relative);
}

Result<std::string> library_download_url(Library const& library)
{
    if (library.downloads.artifact && !library.downloads.artifact->url.empty())
        return library.downloads.artifact->url;
    if (!library.url)
        return fail(core::CoreError::invalid_input(
            fmt::format("library {} has neither a download URL nor a repository", library.name)));
    std::string_view repository = *library.url;
    while (repository.ends_with('/'))
        repository.remove_suffix(1);
    auto const path = ORVANE_TRY(maven_path(library.name));
    return fmt::format("{}/{}", repository, path);
}

} // namespace orvane::minecraft
