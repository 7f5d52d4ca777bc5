/*
 * Checks and repairs a Settings value. sanitize_settings works in place, one step per setting: a
 * good value stays, a bad one is clamped, cleared or replaced by its default, and most repairs
 * leave a SettingsWarning under the setting's key. check_settings_lengths changes nothing and
 * answers with a Status, measuring the text settings against fixed byte limits.
 * effective_offline_username also only reads, falling back to the default name where the stored
 * one breaks the rule that the repair step applies too.
 */
#include <orvane/core/settings.hpp>
#include <orvane/core/error.hpp>
#include <orvane/core/utf8.hpp>

#include <fmt/format.h>

#include <algorithm>

namespace orvane::core {

namespace {

constexpr std::uint32_t min_memory_mb = 512;
constexpr std::uint32_t max_memory_mb = 65536;
constexpr std::uint8_t min_download_concurrency = 1;
constexpr std::uint8_t max_download_concurrency = 32;

bool is_valid_offline_username(std::string_view name)
{
    auto const allowed = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    };
    // The size is in bytes, and `allowed` takes ASCII only, so a name with an accented letter
    // fails whatever its length.
    return name.size() >= 3 && name.size() <= 16 && std::all_of(name.begin(), name.end(), allowed);
}

// "http://" alone (or with only slashes after it) names no server, and would be cut to "http:" below.
bool is_http_url(std::string_view endpoint)
{
    for (std::string_view const scheme : { "http://", "https://" }) {
        if (endpoint.starts_with(scheme))
            return endpoint.find_first_not_of('/', scheme.size()) != std::string_view::npos;
    }
    return false;
}

void clamp_memory(Settings& settings, std::vector<SettingsWarning>& warnings)
{
    auto const clamped = std::clamp(settings.default_memory_mb, min_memory_mb, max_memory_mb);
    if (clamped == settings.default_memory_mb)
        return;
    // Pushed before the assignment below, because the message quotes the old value: 100 gives
    // "default memory 100 MB was clamped to 512 MB".
    warnings.push_back({ "defaultMemoryMb",
                         fmt::format("default memory {} MB was clamped to {} MB", settings.default_memory_mb, clamped) });
    settings.default_memory_mb = clamped;
}

void clamp_download_concurrency(Settings& settings, std::vector<SettingsWarning>& warnings)
{
    auto const clamped = std::clamp(settings.download_concurrency, min_download_concurrency, max_download_concurrency);
    if (clamped == settings.download_concurrency)
        return;
    warnings.push_back({ "downloadConcurrency",
                         fmt::format("download concurrency {} was clamped to {}", unsigned { settings.download_concurrency },
                                     unsigned { clamped }) });
    settings.download_concurrency = clamped;
}

void repair_ai_endpoint(Settings& settings, std::vector<SettingsWarning>& warnings)
{
    if (!is_http_url(settings.ai_endpoint)) {
        settings.ai_endpoint = default_ai_endpoint;
        warnings.push_back({ "aiEndpoint", "AI endpoint must be an http(s) URL; reset to the local default" });
    }
    auto const end = settings.ai_endpoint.find_last_not_of('/');
    settings.ai_endpoint.erase(end == std::string::npos ? 0 : end + 1);
}

// Model names are a few dozen characters; the settings go back to the front end with every read.
constexpr std::size_t max_ai_model_bytes = 256;

void repair_ai_model(Settings& settings, std::vector<SettingsWarning>& warnings)
{
    // Exactly 256 bytes still pass. A longer name is emptied, not cut, since its first 256 bytes
    // would be a different name.
    if (settings.ai_model.size() <= max_ai_model_bytes)
        return;
    settings.ai_model.clear();
    warnings.push_back({ "aiModel", fmt::format("the AI model name is longer than {} bytes; cleared", max_ai_model_bytes) });
}

void repair_accent(Settings& settings)
{
    // The one repair that is silent.
    if (is_blank(settings.accent))
        settings.accent = default_accent;
}

void repair_offline_username(Settings& settings, std::vector<SettingsWarning>& warnings)
{
    // Trimming comes before the check, so " abc " is kept as "abc" without a warning. Only a name
    // that still fails is replaced.
    settings.offline_username = std::string(trim_unicode_whitespace(settings.offline_username));
    if (is_valid_offline_username(settings.offline_username))
        return;
    settings.offline_username = default_offline_username;
    warnings.push_back({ "offlineUsername",
                         "the offline username must be 3\u201316 letters, digits or underscores; reset to Player" });
}

// The longest text each text setting may hold. Each is far above any real value, so only a broken or hostile
// caller meets it.
struct TextLimit {
    std::string_view key;
    // Inclusive: a text of exactly this many bytes passes.
    std::size_t max_bytes;
};

constexpr TextLimit accent_limit { "accent", 64 };                    // A colour's name.
constexpr TextLimit java_path_limit { "javaPath", 4096 };             // The system's longest path.
constexpr TextLimit offline_username_limit { "offlineUsername", 256 }; // Anything past 16 is repaired anyway.
constexpr TextLimit ai_endpoint_limit { "aiEndpoint", 2048 };          // A URL.
// Shares its bound with repair_ai_model, so a name that passes here is never cleared there.
constexpr TextLimit ai_model_limit { "aiModel", max_ai_model_bytes };

Status check_length(TextLimit const& limit, std::string_view text)
{
    if (text.size() <= limit.max_bytes)
        return {};
    return fail(CoreError::invalid_input(
        fmt::format("the setting `{}` is longer than {} bytes", limit.key, limit.max_bytes)));
}

} // namespace

Status check_settings_lengths(Settings const& settings)
{
    ORVANE_TRY(check_length(accent_limit, settings.accent));
    // An absent path is measured as an empty text and so passes.
    ORVANE_TRY(check_length(java_path_limit, settings.java_path.value_or(std::string())));
    ORVANE_TRY(check_length(offline_username_limit, settings.offline_username));
    ORVANE_TRY(check_length(ai_endpoint_limit, settings.ai_endpoint));
    return check_length(ai_model_limit, settings.ai_model);
}

Settings default_settings()
{
    return {};
}

std::vector<SettingsWarning> sanitize_settings(Settings& settings)
{
    std::vector<SettingsWarning> warnings;
    // Each step touches only its own setting, so their order decides nothing but the order of the
    // warnings.
    clamp_memory(settings, warnings);
    clamp_download_concurrency(settings, warnings);
    repair_ai_endpoint(settings, warnings);
    repair_ai_model(settings, warnings);
    repair_accent(settings);
    repair_offline_username(settings, warnings);
    return warnings;
}

std::string effective_offline_username(Settings const& settings)
{
    // The name is not trimmed here: " abc " yields the default until sanitize_settings has run on
    // these settings.
    if (is_valid_offline_username(settings.offline_username))
        return settings.offline_username;
    return std::string(default_offline_username);
}

} // namespace orvane::core
