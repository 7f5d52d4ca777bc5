// The signed-in account and the device-code sign-in, as the front end sees them. No token crosses.
#pragma once

#include <orvane/core/json_codec.hpp>

#include <cstdint>
#include <optional>
#include <string>

namespace orvane::launcher {

// `expiresIn` and `interval` in seconds; the front end hands `deviceCode` and both back to `auth_complete`.
struct DeviceCodeView {
    std::string device_code;
    std::string user_code;
    std::string verification_uri;
    std::uint64_t expires_in = 0;
    std::uint64_t interval = 0;
    std::string message;
    friend bool operator==(DeviceCodeView const&, DeviceCodeView const&) = default;
};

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
struct Codec<launcher::DeviceCodeView> : RecordCodec<launcher::DeviceCodeView> {
    static constexpr std::string_view name = "DeviceCodeView";
    static constexpr auto fields = std::tuple {
        required("deviceCode", &launcher::DeviceCodeView::device_code),
        required("userCode", &launcher::DeviceCodeView::user_code),
        required("verificationUri", &launcher::DeviceCodeView::verification_uri),
        required("expiresIn", &launcher::DeviceCodeView::expires_in),
        required("interval", &launcher::DeviceCodeView::interval),
        required("message", &launcher::DeviceCodeView::message),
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
