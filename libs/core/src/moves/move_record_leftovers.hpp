// What a killed move leaves in the records' folder beside its records: a record it was still writing, or the
// temporary copy of one it was rewriting. Neither names anything that move renamed, and each stays for good unless
// a start removes it.
#pragma once

#include <filesystem>
#include <string>

namespace orvane::core {

// Whether `name`, right in the open records' folder `folder` (at `folder_path`), is a leftover: a record still being
// written (".<token>.move.tmp") or a record's rewrite ("<token>.move.XXXXXX.tmp", XXXXXX six letters or digits as
// every replacement names its temporary file). One is removed once no running move can be writing it: a record
// being written only while this process holds its lock, a rewrite only while no running move holds the record
// "<token>.move" it replaces (a move holds its record's lock throughout each rewrite) or that record is gone. A
// failure is logged; the next start tries again. Blocks on the file system.
[[nodiscard]] bool remove_if_leftover(int folder, std::filesystem::path const& folder_path, std::string const& name);

} // namespace orvane::core
