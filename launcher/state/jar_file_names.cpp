/*
 * Lists one folder without descending into its subfolders and keeps names by their ending alone,
 * with no look at what an entry is or holds.
 */
#include "state/jar_file_names.hpp"

namespace orvane::launcher {

namespace fs = std::filesystem;

Result<std::vector<std::string>> list_jar_file_names(fs::path const& folder)
{
    std::error_code error;
    fs::directory_iterator it(folder, error);
    if (error)
        return fail(core::CoreError::io(folder, error));
    std::vector<std::string> names;
    for (fs::directory_iterator end; it != end; it.increment(error)) {
        if (error)
            break; // The listing cannot go on; what was read stands.
        auto name = it->path().filename().string();
        // "a.jar" and "a.jar.disabled" are kept, while "a.JAR" and "a.jar.bak" are not.
        if (name.ends_with(".jar") || name.ends_with(".jar.disabled"))
            names.push_back(std::move(name));
    }
    return names;
}

} // namespace orvane::launcher
