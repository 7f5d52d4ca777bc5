/*
 * Runs validate_install_dir over a table of folders and compares each outcome with the exact
 * message, or with acceptance. The table also pins the order of the checks and the 220-byte limit
 * from both sides.
 */
#include "engine/setup_files.hpp"

#include <gtest/gtest.h>

#include <string>

namespace orvane::setup {
namespace {

TEST(InstallDirCheck, RefusesEachKindOfBadFolderWithItsOwnMessage)
{
    struct Case {
        std::string folder;
        char const* message; // nullptr: accepted
    };
    // Ten bytes long, so 210 letters after it make exactly 220 bytes, which is accepted, and 211
    // make 221, which is refused. The two "é" cases show that bytes count, not characters: 209
    // letters and one "é" are 220 characters but 221 bytes.
    std::string const base = "/home/you/";
    // "~" is not expanded, so "~/Apps" counts as relative. Only a whole ".." component is refused,
    // which is why "a..b" and "..." pass.
    Case const cases[] = {
        { "Apps", "Choose an absolute install folder, for example /home/you/Apps/Orvane Launcher." },
        { "", "Choose an absolute install folder, for example /home/you/Apps/Orvane Launcher." },
        { "~/Apps", "Choose an absolute install folder, for example /home/you/Apps/Orvane Launcher." },
        { "/", "A drive root cannot be used as the install folder." },
        { "//", "A drive root cannot be used as the install folder." },
        { "/home/../etc", "The install folder cannot contain '..'" },
        { "/home/you/..", "The install folder cannot contain '..'" },
        // The parent-step check comes before the length check.
        { "/" + std::string(230, 'a') + "/..", "The install folder cannot contain '..'" },
        { base + std::string(220 - base.size(), 'a'), nullptr },
        { base + std::string(221 - base.size(), 'a'), "That install folder path is too long." },
        // "é" is two bytes: 219 letters' worth of bytes plus one more.
        { base + std::string(218 - base.size(), 'a') + "é", nullptr },
        { base + std::string(219 - base.size(), 'a') + "é", "That install folder path is too long." },
        { "/home/you/say \"hi\"", "The install folder cannot contain a double quote." },
        { "/home/you/a..b/...", nullptr },
        { "/home/you/Orvane Launcher", nullptr },
    };
    for (auto const& [folder, message] : cases) {
        auto const result = validate_install_dir(folder);
        // error() may be read only when there is one. The streamed text is evaluated only if the
        // expectation fails, and the next branch rules out a success before the messages are
        // compared.
        if (message == nullptr)
            EXPECT_TRUE(result.has_value()) << folder << ": " << result.error();
        else if (result.has_value())
            ADD_FAILURE() << folder << " was accepted";
        else
            EXPECT_EQ(result.error(), message) << folder;
    }
}

} // namespace
} // namespace orvane::setup
