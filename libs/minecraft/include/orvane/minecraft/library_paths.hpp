// Where a library's jar lives under the shared libraries folder and where it is fetched from. The launch builds
// its class path from the same paths.
#pragma once

#include <orvane/core/result.hpp>
#include <orvane/minecraft/version.hpp>

#include <filesystem>
#include <string>
#include <string_view>

namespace orvane::minecraft {

// group:artifact:version[:classifier][@extension] as group/with/slashes/artifact/version/artifact-version[-
// classifier].extension ("jar" by default); parts past the fourth are ignored. InvalidInput "malformed maven
// coordinates: {name}" for fewer than three parts. Pure; any thread.
[[nodiscard]] Result<std::string> maven_path(std::string_view name);

// The artifact's `path` when it has one, else maven_path of the name. Pure.
[[nodiscard]] Result<std::string> library_relative_path(Library const& library);

// library_relative_path under `libraries_dir` through safe_join (InvalidInput, PathTraversal); InvalidInput
// "library {name} has a path that names no file: "{path}"" for one that ends at a folder ("." and the like). Pure.
[[nodiscard]] Result<std::filesystem::path> library_file(Library const& library,
                                                         std::filesystem::path const& libraries_dir);

// The artifact's `url` when not empty; else the repository `url` without trailing '/', then '/', then maven_path.
// InvalidInput "library {name} has neither a download URL nor a repository", "library {name} has a download URL
// that is not http or https: {url}". Pure.
[[nodiscard]] Result<std::string> library_download_url(Library const& library);

} // namespace orvane::minecraft
