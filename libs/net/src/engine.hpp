// What the copies of one HttpClient share.
#pragma once

#include "reactor.hpp"

#include <orvane/net/http_client.hpp>

#include <memory>

namespace orvane::net {

struct HttpClient::Engine {
    HttpClientOptions options;
    std::shared_ptr<Reactor> reactor;
};

} // namespace orvane::net
