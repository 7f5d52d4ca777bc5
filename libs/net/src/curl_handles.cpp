#include "curl_handles.hpp"

#include <mutex>

namespace orvane::net {

void ensure_curl_initialised()
{
    static std::once_flag once;
    // Never paired with curl_global_cleanup: transfers may still be ending while static objects are destroyed.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

} // namespace orvane::net
