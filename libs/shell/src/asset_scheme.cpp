/*
 * Answers the webview's requests for files of the front end from the table compiled into the
 * program. Registration gives WebKit a pointer to the site, and WebKit passes it back with each
 * request. The request handler checks the origin, looks the path up, falls back if the site names
 * a fallback, and turns success or failure alike into a response. The origin check is also what
 * the bridge uses to decide whether a page may call.
 */
#include "asset_scheme.hpp"

#include <webkit2/webkit2.h>

#include <string>

namespace orvane::shell {

namespace {

void respond(WebKitURISchemeRequest* request, unsigned status, std::string_view mime_type, std::string body,
             std::string_view content_policy)
{
    // Copies the body, so WebKit can go on reading the stream after this function has returned and
    // its string is gone.
    auto* bytes = g_bytes_new(body.data(), body.size());
    auto* stream = g_memory_input_stream_new_from_bytes(bytes);
    auto* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(body.size()));
    webkit_uri_scheme_response_set_status(response, status, soup_status_get_phrase(status));
    std::string content_type(mime_type);
    webkit_uri_scheme_response_set_content_type(response, content_type.c_str());

    // The header set replaces what set_content_type gave, so it must carry the type too: with nosniff, a
    // stylesheet or module script without its type is refused.
    auto* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Type", content_type.c_str());
    // Error answers pass an empty policy and so carry no policy header.
    if (!content_policy.empty())
        soup_message_headers_append(headers, "Content-Security-Policy", std::string(content_policy).c_str());
    soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
    webkit_uri_scheme_response_set_http_headers(response, headers); // Takes the headers.

    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
    g_bytes_unref(bytes);
}

void handle_request(WebKitURISchemeRequest* request, gpointer data)
{
    auto const& site = *static_cast<AssetSite const*>(data);
    std::string_view uri = webkit_uri_scheme_request_get_uri(request);
    if (!is_own_origin(uri)) {
        respond(request, 404, "text/plain", "not found", {});
        return;
    }
    auto served = serve_asset(site.assets, webkit_uri_scheme_request_get_path(request));
    // A file that is in the table but fails to decode does not fall back: it ends as a 500 below.
    // With the fallback "/index.html", a request for "/settings" gets that page with status 200.
    if (!served && served.error().kind() == core::ErrorKind::NotFound && !site.fallback_path.empty())
        served = serve_asset(site.assets, site.fallback_path);
    if (!served) {
        bool missing = served.error().kind() == core::ErrorKind::NotFound;
        respond(request, missing ? 404 : 500, "text/plain", served.error().message(), {});
        return;
    }
    respond(request, 200, served->mime_type, std::move(served->body), site.content_policy);
}

} // namespace

bool is_own_origin(std::string_view uri)
{
    return uri.starts_with(asset_origin) && uri.size() > asset_origin.size() && uri[asset_origin.size()] == '/';
}

void register_asset_scheme(WebKitWebContext* context, AssetSite const& site)
{
    std::string scheme(asset_scheme);
    // The cast only fits the untyped data pointer; the handler reads the site as const again. No
    // destroy function is given, so WebKit never frees the site.
    webkit_web_context_register_uri_scheme(context, scheme.c_str(), handle_request,
                                           const_cast<AssetSite*>(&site), nullptr);
    auto* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

} // namespace orvane::shell
