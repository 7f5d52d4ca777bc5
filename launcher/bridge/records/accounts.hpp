// The signed-in account and the device-code sign-in, as the front end sees them. No token crosses.
#pragma once

#include <orvane/auth/device_code.hpp>
#include <orvane/core/json_codec.hpp>

#include <cstdint>
#include <optional>
#include <string>

namespace orvane::launcher {

// The service's answer as it came: `expiresIn` and `interval` in seconds; the front end hands `deviceCode` and both
// back to `auth_complete`, which polls with them.
using DeviceCodeView = auth::DeviceCodeResponse;

struct AccountView {
    std::string uuid;
    std::string name;
    std::optional<std::string> xuid;
    bool persistent = false;
    bool session_active = false;
    friend bool operator==(AccountView const&, AccountView const&) = default;
};

} // namespace orvane::launcher

namespace orvane::json {

template <>
struct Codec<auth::DeviceCodeResponse> : RecordCodec<auth::DeviceCodeResponse> {
    static constexpr std::string_view name = "DeviceCodeView";
    static constexpr auto fields = std::tuple {
        required("deviceCode", &auth::DeviceCodeResponse::device_code),
        required("userCode", &auth::DeviceCodeResponse::user_code),
        required("verificationUri", &auth::DeviceCodeResponse::verification_uri),
        required("expiresIn", &auth::DeviceCodeResponse::expires_in),
        required("interval", &auth::DeviceCodeResponse::interval),
        required("message", &auth::DeviceCodeResponse::message),
    };
};

template <>
struct Codec<launcher::AccountView> : RecordCodec<launcher::AccountView> {
    static constexpr std::string_view name = "AccountView";
    static constexpr auto fields = std::tuple {
        required("uuid", &launcher::AccountView::uuid),
        required("name", &launcher::AccountView::name),
        optional("xuid", &launcher::AccountView::xuid),
        required("persistent", &launcher::AccountView::persistent),
        required("sessionActive", &launcher::AccountView::session_active),
    };
};

} // namespace orvane::json
