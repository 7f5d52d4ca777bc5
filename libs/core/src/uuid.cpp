#include <orvane/core/uuid.hpp>

#include <fmt/format.h>
#include <openssl/rand.h>

#include <array>
#include <cstdlib>

namespace orvane::core {

std::string random_uuid_v4()
{
    std::array<unsigned char, 16> bytes {};
    if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1)
        std::abort(); // OpenSSL seeds from the kernel; without randomness no id, key or nonce is safe to make.
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40); // Version 4.
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80); // RFC 4122 variant.
    std::string text;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10)
            text += '-';
        text += fmt::format("{:02x}", bytes[i]);
    }
    return text;
}

} // namespace orvane::core
