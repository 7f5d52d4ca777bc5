#include <orvane/minecraft/asset_layout.hpp>

#include <orvane/core/file_io.hpp>
#include <orvane/core/verified_copy.hpp>

#include <fmt/format.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <utility>
#include <vector>

namespace orvane::minecraft {

namespace {

namespace fs = std::filesystem;

struct Placement {
    fs::path object;
    std::string_view hash; // The object's SHA-1, its name.
    fs::path dest;
};

bool same_file(fs::path const& a, fs::path const& b)
{
    struct stat first {};
    struct stat second {};
    return ::lstat(a.c_str(), &first) == 0 && ::lstat(b.c_str(), &second) == 0 && first.st_dev == second.st_dev
        && first.st_ino == second.st_ino;
}

// Another program may lay out the same assets at once: each process links through names of its own. One left by
// a killed run carries its process id, so only a later process with that id, which it cannot be running beside,
// ever clears it.
fs::path temporary_sibling(fs::path const& dest)
{
    static std::atomic<unsigned> next { 0 };
    auto name = dest.filename();
    name += fmt::format(".{}-{}.orvane-tmp", ::getpid(), next++);
    return dest.parent_path() / name;
}

Status place(Placement const& placement, std::string_view name)
{
    std::error_code error;
    if (!fs::is_regular_file(placement.object, error))
        return fail(core::CoreError::not_found(fmt::format("asset {} was not downloaded", name)));
    if (same_file(placement.object, placement.dest))
        return {};
    fs::create_directories(placement.dest.parent_path(), error);
    if (error)
        return fail(core::CoreError::io(placement.dest.parent_path(), error));
    auto const temporary = temporary_sibling(placement.dest);
    fs::remove(temporary, error); // Left by a killed run of the same process id.
    fs::create_hard_link(placement.object, temporary, error);
    if (error) // Another file system, or one without hard links: a copy through a temporary of its own does as well.
        return core::copy_verified_file(placement.object, placement.dest, core::DigestKind::Sha1, placement.hash);
    fs::rename(temporary, placement.dest, error);
    // A rename onto another name of the same file (another program placed it meanwhile) leaves both names.
    core::remove_ignoring_failure(temporary);
    if (error)
        return fail(core::CoreError::io(placement.dest, error));
    return {};
}

} // namespace

fs::path legacy_assets_dir(core::DataLayout const& layout)
{
    return layout.assets_dir() / "virtual" / "legacy";
}

Status lay_out_assets(AssetIndex const& index, core::DataLayout const& layout, fs::path const& target)
{
    // Every name is checked before anything is written: an index with one escaping path places nothing.
    auto const objects = layout.asset_objects_dir();
    std::vector<std::pair<std::string_view, Placement>> placements;
    for (auto const& [name, object] : index.objects) {
        if (!is_object_hash(object.hash))
            continue;
        auto dest = ORVANE_TRY(core::safe_join(target, name));
        placements.push_back(
            { name, { objects / object.hash.substr(0, 2) / object.hash, object.hash, std::move(dest) } });
    }
    for (auto const& [name, placement] : placements)
        ORVANE_TRY(place(placement, name));
    return {};
}

} // namespace orvane::minecraft
