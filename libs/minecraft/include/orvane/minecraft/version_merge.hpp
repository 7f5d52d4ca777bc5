// How a loader profile joins the vanilla document it extends into the one document the launcher installs
// and launches.
#pragma once

#include <orvane/minecraft/version.hpp>

#include <string>
#include <string_view>

namespace orvane::minecraft {

// The text libraries are told apart by: group:artifact:classifier for names of four parts or more, group:artifact
// for two or three (the version does not count), the name itself otherwise. Pure; any thread.
[[nodiscard]] std::string library_key(std::string_view name);

// The child (profile) over the parent (vanilla): the child's id; its main class unless empty; its type, asset
// index, assets, Java version and minecraftArguments when present (a legacy loader's whole argument string); the
// parent's downloads and logging; no inheritsFrom; arguments always present, the parent's lists first; the child's
// libraries in order, then every parent library whose library_key the child does not list (the parent's entries
// that share a key among themselves all stay). Pure; any thread.
[[nodiscard]] VersionJson merge_inherited_version(VersionJson const& parent, VersionJson const& child);

} // namespace orvane::minecraft
