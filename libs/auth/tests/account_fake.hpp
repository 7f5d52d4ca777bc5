// The account services' TLS fake and a client that reaches it through the real addresses.
#pragma once

#include <orvane/fakes/account_services.hpp>
#include <orvane/net/http_client.hpp>
#include <orvane/net/service_endpoints.hpp>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace orvane::auth::testing {

class AccountFakeTest : public ::testing::Test {
protected:
    AccountFakeTest()
    {
        auto started = fakes::FakeServer::start({ fakes::Transport::Tls, fakes::account_hosts() });
        if (!started) {
            ADD_FAILURE() << started.error().message();
            std::abort();
        }
        server = std::move(*started);
        net::HttpClientOptions options;
        options.user_agent = "orvane-launcher/1.0.0 (test)";
        options.connect_to = server->connect_to();
        options.extra_ca_file = server->ca_file();
        auto built = net::build_http_client(std::move(options));
        if (!built) {
            ADD_FAILURE() << built.error().message();
            std::abort();
        }
        client.emplace(std::move(*built));
    }

    // Every request to `path`, in order.
    std::vector<fakes::RecordedRequest> requests_to(std::string const& path) const
    {
        std::vector<fakes::RecordedRequest> found;
        for (auto& request : server->requests())
            if (request.path == path)
                found.push_back(request);
        return found;
    }

    std::unique_ptr<fakes::FakeServer> server;
    std::optional<net::HttpClient> client;
    net::ServiceEndpoints const endpoints; // The real roots: the fake answers for their hosts.
    fakes::AccountSecrets const secrets;
};

} // namespace orvane::auth::testing
