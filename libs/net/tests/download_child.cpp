// The child of the kill test: downloads one item and writes its progress to stdout, one line per step, until it is
// killed. Arguments: URL, destination, SHA-1, connect-to entry, CA file.
#include <orvane/net/download.hpp>

#include <cinttypes>
#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 6) {
        std::fputs("usage: orvane_net_download_child URL DEST SHA1 CONNECT_TO CA_FILE\n", stderr);
        return 2;
    }
    orvane::net::HttpClientOptions options;
    options.user_agent = "orvane-launcher/1.0.0 (kill test)";
    options.connect_to = { argv[4] };
    options.extra_ca_file = argv[5];
    auto client = orvane::net::build_http_client(std::move(options));
    if (!client) {
        std::fprintf(stderr, "%s\n", client.error().message().c_str());
        return 1;
    }
    orvane::net::Downloader const downloader(*client);
    auto const result = orvane::net::download_file(downloader, { argv[1], argv[2], argv[3], std::nullopt },
                                                   [](std::uint64_t done, auto) {
                                                       std::printf("progress %" PRIu64 "\n", done);
                                                       std::fflush(stdout);
                                                   });
    if (!result) {
        std::fprintf(stderr, "%s\n", result.error().message().c_str());
        return 1;
    }
    return 0;
}
