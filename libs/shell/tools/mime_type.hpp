// The MIME type the asset scheme announces for an embedded file, chosen by its extension when the table is built.
#pragma once

#include <string_view>

namespace orvane::shell {

// "application/octet-stream" for an extension not in the list. Case of the extension is ignored. Pure.
[[nodiscard]] std::string_view mime_type_for_path(std::string_view path);

} // namespace orvane::shell
