// The saved sign-in of one Microsoft account, as the token store keeps it (sealed) between runs.
#pragma once

#include <orvane/core/json_codec.hpp>

#include <string>

namespace orvane::auth {

struct StoredTokens {
    std::string account_id; // The store's key and the token file's stem; the sign-in uses the profile id.
    std::string ms_refresh_token;
    std::string mc_access_token;
    std::string mc_uuid;
    std::string mc_name;
    friend bool operator==(StoredTokens const&, StoredTokens const&) = default;
};

} // namespace orvane::auth

template <>
struct orvane::json::Codec<orvane::auth::StoredTokens> : orvane::json::RecordCodec<orvane::auth::StoredTokens> {
    using Tokens = orvane::auth::StoredTokens;
    static constexpr std::string_view name = "StoredTokens";
    static constexpr auto fields = std::tuple {
        json::required("account_id", &Tokens::account_id),
        json::required("ms_refresh_token", &Tokens::ms_refresh_token),
        json::required("mc_access_token", &Tokens::mc_access_token),
        json::required("mc_uuid", &Tokens::mc_uuid),
        json::required("mc_name", &Tokens::mc_name),
    };
};
