/*
 * Checks an address against a short list of schemes and passes it to the desktop's default
 * handler. open_address runs check_openable first, so a refused address is never launched and the
 * caller gets the reason as an error.
 */
#include <orvane/shell/opener.hpp>

#include <orvane/core/ascii_case.hpp>
#include <orvane/core/utf8.hpp>

#include <gio/gio.h>

#include <array>
#include <memory>
#include <string>

namespace orvane::shell {

using core::CoreError;

namespace {

constexpr std::array<std::string_view, 4> allowed_prefixes { "mailto:", "tel:", "http://", "https://" };

bool starts_with_ignoring_case(std::string_view text, std::string_view prefix)
{
    // The size test comes first, so a text shorter than the prefix is simply no match.
    return text.size() >= prefix.size() && core::equals_ignoring_ascii_case(text.substr(0, prefix.size()), prefix);
}

} // namespace

Status check_openable(std::string_view address)
{
    auto refuse = [&](std::string_view why) {
        return fail(CoreError::invalid_input(std::string("cannot open \"") + std::string(address) + "\": "
                                             + std::string(why)));
    };
    // Control characters (C1's next line included) and spaces would let the handler read more than one argument
    // out of one address.
    if (address.find(' ') != std::string_view::npos || core::has_control_character(address))
        return refuse("the address contains white space or control characters");
    for (auto prefix : allowed_prefixes)
        if (starts_with_ignoring_case(address, prefix))
            return address.size() > prefix.size() ? Status {} : refuse("the address is empty after its scheme");
    return refuse("only mailto:, tel:, http:// and https:// addresses are opened");
}

Status open_address(std::string_view address)
{
    if (auto checked = check_openable(address); !checked)
        return checked;
    GError* error = nullptr;
    // GLib wants a terminated C string, which a string_view does not promise.
    std::string text(address);
    if (!g_app_info_launch_default_for_uri(text.c_str(), nullptr, &error)) {
        // Frees the error after the message below has been built from it.
        std::unique_ptr<GError, decltype(&g_error_free)> owned(error, &g_error_free);
        return fail(CoreError::other("could not open \"" + text + "\": " + (error ? error->message : "no handler")));
    }
    return {};
}

} // namespace orvane::shell
