// Files only their owner may read: the sealing key and the token files.
#pragma once

#include <orvane/core/result.hpp>

#include <filesystem>
#include <string>
#include <string_view>

namespace orvane::auth {

// Creates the missing folders of `folder` with mode 0700. Folders that exist keep their mode: the path may be
// one the user chose, and changing a shared folder's mode is not ours to do; the files inside are 0600 anyway.
// Io with `folder`, also when it is not a folder.
[[nodiscard]] Status create_private_directories(std::filesystem::path const& folder);

// Replaces `file` with the sealed `bytes`, mode 0600, through a new temporary sibling
// (core::replace_file_atomically). A disk that shows every file to others takes them as it shows them: they are
// ciphertext (core::Privacy::Sealed). Io with the temporary's path when writing fails, with `file` when the rename
// fails; the temporary is gone after any failure.
[[nodiscard]] Status write_private_file(std::filesystem::path const& file, std::string_view bytes);

// The whole file, read without following a link at its last component. Io with its path.
[[nodiscard]] Result<std::string> read_private_file(std::filesystem::path const& file);

} // namespace orvane::auth
