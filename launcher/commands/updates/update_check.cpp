/*
 * Asks the release feeds of one update channel whether a version newer than the running one
 * exists, and remembers the offer. update_check takes the feed addresses from the JSON
 * configuration, whose form updater_section writes, and tries them in turn through fetch_within
 * and read_feed. The version rules are in parse_semver and compare, and accept_release_version
 * applies them for the channel. The offers are shared state, changed only under updates.lock,
 * which is not held during the network requests.
 */
#include "commands/updates/update_commands.hpp"

#include <orvane/net/url.hpp>

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <condition_variable>
#include <stop_token>
#include <thread>

namespace orvane::launcher {

namespace {

using Channel = core::UpdateChannel;

CommandError check_failed(std::string_view detail)
{
    return command_error_with_detail("update_check_failed", "Could not check for launcher updates",
                                     std::string(detail));
}

// A version taken apart for comparison: the pre-release is split at its dots, the build text is
// kept whole.
struct SemVer {
    std::uint64_t major = 0, minor = 0, patch = 0;
    std::vector<std::string> pre; // Empty: a release.
    std::string build;
};

// Reads a whole decimal number without leading zeros: "0" and "10" pass, while "01", "1a", an
// empty text and a value beyond 64 bits give nothing.
std::optional<std::uint64_t> number_of(std::string_view text)
{
    std::uint64_t value = 0;
    if (text.empty() || (text.size() > 1 && text[0] == '0'))
        return std::nullopt;
    auto const [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc {} || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// Keeps empty parts, so "1..2" gives "1", "" and "2", and an empty text gives one empty part. The
// callers count on this to refuse doubled or trailing dots.
std::vector<std::string> split(std::string_view text, char separator)
{
    std::vector<std::string> parts;
    for (std::size_t start = 0;;) {
        auto const end = text.find(separator, start);
        // At the last part `end` is npos; the huge count that results is cut by substr to the rest
        // of the text.
        parts.emplace_back(text.substr(start, end - start));
        if (end == std::string_view::npos)
            return parts;
        start = end + 1;
    }
}

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

bool identifier_ok(std::string_view part)
{
    return !part.empty() && std::ranges::all_of(part, [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
    });
}

std::optional<SemVer> parse_semver(std::string_view text)
{
    SemVer version;
    // The build is cut off before the dash is looked for, because it may hold dashes itself: in
    // "1.0.0+a-b" there is no pre-release.
    if (auto const plus = text.find('+'); plus != std::string_view::npos) {
        version.build = std::string(text.substr(plus + 1));
        if (!std::ranges::all_of(split(version.build, '.'), identifier_ok))
            return std::nullopt;
        text = text.substr(0, plus);
    }
    if (auto const dash = text.find('-'); dash != std::string_view::npos) {
        version.pre = split(text.substr(dash + 1), '.');
        // An all-digit identifier that number_of refuses, such as "01", rejects the version.
        // compare_identifier can therefore take a refusal by number_of to mean a word.
        for (auto const& part : version.pre)
            if (!identifier_ok(part) || (std::ranges::all_of(part, is_digit) && !number_of(part)))
                return std::nullopt;
        text = text.substr(0, dash);
    }
    auto const core_parts = split(text, '.');
    if (core_parts.size() != 3)
        return std::nullopt;
    auto const major = number_of(core_parts[0]), minor = number_of(core_parts[1]), patch = number_of(core_parts[2]);
    if (!major || !minor || !patch)
        return std::nullopt;
    version.major = *major;
    version.minor = *minor;
    version.patch = *patch;
    return version;
}

// SemVer precedence of two pre-release identifiers: numbers by value and below words, words in ASCII order.
int compare_identifier(std::string const& a, std::string const& b)
{
    // Comparing by value puts "2" below "10", which text order would reverse.
    auto const na = number_of(a), nb = number_of(b);
    if (na && nb)
        return *na < *nb ? -1 : (*na > *nb ? 1 : 0);
    if (na || nb)
        return na ? -1 : 1;
    return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);
}

// Negative when `a` is older, positive when it is newer, zero when all parts are equal. The first
// part that differs decides.
int compare(SemVer const& a, SemVer const& b)
{
    auto const numbers = std::array { std::pair { a.major, b.major }, std::pair { a.minor, b.minor },
                                      std::pair { a.patch, b.patch } };
    for (auto const& [x, y] : numbers)
        if (x != y)
            return x < y ? -1 : 1;
    // With equal numbers a release is above its pre-releases: 1.0.0 is newer than 1.0.0-rc.1.
    if (a.pre.empty() != b.pre.empty())
        return a.pre.empty() ? 1 : -1;
    for (std::size_t i = 0; i < std::min(a.pre.size(), b.pre.size()); ++i)
        if (auto const c = compare_identifier(a.pre[i], b.pre[i]); c != 0)
            return c;
    // All shared identifiers are equal here, so the longer list is newer: 1.0.0-rc comes before
    // 1.0.0-rc.1.
    if (a.pre.size() != b.pre.size())
        return a.pre.size() < b.pre.size() ? -1 : 1;
    // The build text breaks the last tie by plain text order, so 1.0.0+b counts as newer than
    // 1.0.0+a.
    return a.build.compare(b.build) < 0 ? -1 : (a.build == b.build ? 0 : 1);
}

// Accepts a null or non-object section and answers null, so callers need no check of their own
// before the lookup.
json::Value const* find_key(json::Value const* section, std::string_view key)
{
    return section && section->is_object() ? section->find(key) : nullptr;
}

// A list of absolute http(s) URL texts; otherwise the reader's complaint.
std::optional<std::string> read_url_list(json::Value const& value, std::vector<std::string>& out)
{
    if (!value.is_array())
        return fmt::format("invalid type: {}, expected a sequence", value.describe());
    for (auto const& item : value.items()) {
        if (!item.is_string())
            return fmt::format("invalid type: {}, expected a URL text", item.describe());
        auto const url = net::parse_url(item.as_string());
        if (!url || (url->scheme != "https" && url->scheme != "http"))
            return fmt::format("invalid value: {}, expected an absolute URL", item.describe());
        // Filled as the list is read: after a complaint `out` still holds the entries before the
        // bad one, and both callers then return without using it.
        out.push_back(item.as_string());
    }
    return std::nullopt;
}

// The feed's whole answer within `limit`: a watchdog stops the request when the time is up, and the launcher's
// exit at once (Cancelled).
Result<std::string> fetch_within(net::HttpClient const& client, std::string const& url,
                                 std::chrono::milliseconds limit, std::stop_token const& exit)
{
    // One stop source for both reasons to give up, the time limit and the launcher's exit; the
    // request watches only its token.
    std::stop_source give_up;
    // If the exit was requested already, this callback runs during its construction and the
    // request starts out stopped.
    std::stop_callback const on_exit(exit, [&] { give_up.request_stop(); });
    std::mutex mutex;
    std::condition_variable_any done_signal;
    bool done = false;
    std::jthread watchdog([&](std::stop_token) {
        std::unique_lock guard(mutex);
        if (!done_signal.wait_for(guard, limit, [&] { return done; }))
            give_up.request_stop();
    });
    auto body = net::get_bytes(client, url, give_up.get_token());
    {
        // Set under the mutex, so the change cannot fall between the watchdog's test of `done` and
        // its wait, where the wake-up would be lost.
        std::lock_guard guard(mutex);
        done = true;
    }
    done_signal.notify_all();
    // Joined before the tests below, so the watchdog can no longer request a stop while they
    // decide what the failure was.
    watchdog.join();
    // Tested before the time limit, because an exit also stops `give_up` and would otherwise be
    // reported as a timeout. A body that arrived whole is returned even when a stop came late.
    if (!body && exit.stop_requested())
        return fail(core::CoreError::cancelled());
    if (!body && give_up.stop_requested())
        return fail(core::CoreError::http(
            fmt::format("{}: no answer within {} s", url, std::chrono::duration<double>(limit).count())));
    return body;
}

// An empty `release` means that the feed answered properly but has nothing to offer, as opposed to
// the error of a feed that could not be read.
struct FeedAnswer {
    std::optional<AvailableRelease> release;
};

// A missing key and a value that is not text both give an empty string, which read_feed refuses
// for the version and the url.
std::string text_of(json::Value const& document, std::string_view key)
{
    auto const* value = document.find(key);
    return value && value->is_string() ? value->as_string() : std::string {};
}

// The feed document: {"version", "url", "signature", "size"}; "size" (the installer's bytes) may be left out. A
// release that fails the version test is no offer.
Result<FeedAnswer> read_feed(std::string const& url, std::string_view body, std::string_view running,
                             Channel channel)
{
    auto document = json::parse(body);
    if (!document)
        return fail(core::CoreError::http(fmt::format("{}: invalid release feed ({})", url, document.error().text())));
    if (!document->is_object() || text_of(*document, "version").empty() || text_of(*document, "url").empty())
        return fail(core::CoreError::http(fmt::format("{}: invalid release feed (version and url required)", url)));
    AvailableRelease release { .version = text_of(*document, "version"),
                               .current_version = std::string(running),
                               .url = text_of(*document, "url"),
                               .signature = text_of(*document, "signature") };
    // An explicit null counts as left out; a negative or fractional size is an error.
    if (auto const* size = document->find("size"); size != nullptr && !size->is_null()) {
        if (!size->is_number() || size->number_kind() != json::NumberKind::Unsigned)
            return fail(core::CoreError::http(fmt::format("{}: invalid release feed (size is not a byte count)", url)));
        release.size = size->as_unsigned();
    }
    // Tested apart from accept_release_version, which answers false for an unreadable version too:
    // a broken feed would otherwise pass for "up to date".
    if (!parse_semver(release.version))
        return fail(core::CoreError::http(fmt::format("{}: invalid release version {}", url, release.version)));
    if (!accept_release_version(running, release.version, channel))
        return FeedAnswer {};
    return FeedAnswer { std::move(release) };
}

} // namespace

// An empty `release_feed` gives two empty lists, with which update_check asks nobody. The texts go
// through json::write to be quoted and escaped, and the doubled braces are fmt's way to print
// single ones.
std::string updater_section(std::string_view release_feed, std::string_view public_key)
{
    auto const list = [&](std::string_view document) {
        return release_feed.empty() ? std::string("[]")
                                    : json::write(json::Value::array({ json::Value::string(
                                          fmt::format("{}/{}", release_feed, document)) }));
    };
    return fmt::format(R"({{"endpoints":{},"experimentalEndpoints":{},"pubkey":{},"requireSignedVersion":true}})",
                       list("stable.json"), list("experimental.json"),
                       json::write(json::Value::string(std::string(public_key))));
}

// A missing key means that no experimental feed is configured and gives an empty list; a key with
// the wrong content is an error.
CommandResult<std::vector<std::string>> configure_update_feed(json::Value const* section)
{
    std::vector<std::string> urls;
    auto const* value = find_key(section, "experimentalEndpoints");
    if (!value)
        return urls;
    if (auto const complaint = read_url_list(*value, urls))
        return tl::unexpected(command_error_with_detail(
            "update_configuration_invalid", "Invalid experimental release feed configuration", *complaint));
    return urls;
}

// True only for a version strictly newer than the running one, and a pre-release only on the
// experimental channel. With 1.0.0 running, 1.1.0-rc.1 is accepted there and refused elsewhere,
// while 1.1.0 is accepted on both. A version that cannot be parsed on either side is refused.
bool accept_release_version(std::string_view running, std::string_view release, Channel channel)
{
    auto const current = parse_semver(running);
    auto const offered = parse_semver(release);
    if (!current || !offered || compare(*offered, *current) <= 0)
        return false;
    return channel == Channel::Experimental || offered->pre.empty();
}

CommandResult<UpdateCheck> update_check(AppState& state, Updates& updates, UpdaterConfig const& config,
                                        std::string_view running_version, Channel channel)
{
    auto const section = json::parse(config.section);
    // A section that is not valid JSON leaves `root` null, which the lookups below treat like a
    // section without feeds.
    json::Value const* root = section ? &*section : nullptr;
    std::vector<std::string> feeds;
    if (channel == Channel::Experimental) {
        auto configured = configure_update_feed(root);
        if (!configured)
            return tl::unexpected(std::move(configured).error());
        feeds = std::move(*configured);
    } else if (auto const* endpoints = find_key(root, "endpoints")) {
        if (auto const complaint = read_url_list(*endpoints, feeds))
            return tl::unexpected(check_failed(*complaint));
    }
    // Without feeds there is nothing to ask, so an offer remembered for this channel is dropped
    // and the default answer returned.
    if (feeds.empty()) {
        std::lock_guard guard(updates.lock);
        updates.offered.erase(channel);
        return UpdateCheck {};
    }

    // The addresses in turn; the first that answers decides.
    Result<FeedAnswer> answer = fail(core::CoreError::other("no release feed answered"));
    for (auto const& url : feeds) {
        auto body = fetch_within(state.http_client, url, config.check_time_limit, state.exit.get_token());
        if (!body) {
            answer = fail(std::move(body).error());
            continue;
        }
        answer = read_feed(url, *body, running_version, channel);
        // A readable feed ends the search even when it offers nothing newer. An unreadable one
        // leaves its error in `answer`, so when all fail the last error is reported.
        if (answer)
            break;
    }

    // Locked only once the network work is over. The channel's previous offer goes whatever the
    // outcome, so a failed check leaves none behind.
    std::lock_guard guard(updates.lock);
    updates.offered.erase(channel);
    if (!answer)
        return tl::unexpected(check_failed(answer.error().message()));
    if (!answer->release)
        return UpdateCheck { .status = UpdateCheckStatus::UpToDate };
    // Copied first, because the next line moves the release out of `answer`.
    auto const version = answer->release->version;
    updates.offered.insert_or_assign(channel, std::move(*answer->release));
    return UpdateCheck { .status = UpdateCheckStatus::Available, .version = version };
}

} // namespace orvane::launcher
