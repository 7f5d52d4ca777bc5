// The setup reports every failure as one finished sentence for the user, so its results carry plain text.
#pragma once

#include <tl/expected.hpp>

#include <string>

namespace orvane::setup {

template <class T>
using SetupResult = tl::expected<T, std::string>;
using SetupStatus = tl::expected<void, std::string>;

// The system's text for an error number followed by " (os error N)", as every message of the setup shows it.
[[nodiscard]] std::string os_error_text(int error_number);

} // namespace orvane::setup
