// Fetches every file of a list with the download engine at a given concurrency and prints the wall time.
// List lines: "URL SHA1 RELATIVE_PATH" (SHA1 "-": none). Usage: bench_downloads LIST DEST_FOLDER CONCURRENCY
#include <orvane/net/download.hpp>

#include <fmt/format.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

namespace {

std::vector<orvane::net::DownloadItem> read_list(char const* file, std::filesystem::path const& dest)
{
    std::vector<orvane::net::DownloadItem> items;
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string url, sha1, relative;
        if (!(fields >> url >> sha1 >> relative))
            continue;
        // "-" fetches without a digest, to tell the cost of hashing from the cost of transferring.
        auto digest = sha1 == "-" ? std::nullopt : std::optional(sha1);
        items.push_back({ url, dest / relative, std::move(digest), std::nullopt });
    }
    return items;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        fmt::print(stderr, "usage: bench_downloads LIST DEST_FOLDER CONCURRENCY\n");
        return 2;
    }
    auto const items = read_list(argv[1], argv[2]);
    int const concurrency = std::atoi(argv[3]);
    auto client = orvane::net::build_http_client({ .user_agent = "orvane-launcher/1.0.0 (bench)" });
    if (!client || items.empty() || concurrency < 1) {
        fmt::print(stderr, "bad arguments or no client\n");
        return 2;
    }
    orvane::net::Downloader const downloader(*client);
    std::atomic<std::size_t> next { 0 };
    std::atomic<std::size_t> failed { 0 };
    auto const started = std::chrono::steady_clock::now();
    {
        std::vector<std::jthread> workers;
        for (int i = 0; i < concurrency; ++i) {
            workers.emplace_back([&] {
                for (std::size_t index; (index = next.fetch_add(1)) < items.size();) {
                    if (auto result = orvane::net::download_file(downloader, items[index]); !result) {
                        fmt::print(stderr, "{}\n", result.error().message());
                        failed.fetch_add(1);
                    }
                }
            });
        }
    }
    auto const elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    fmt::print("{:.3f} {} {}\n", elapsed, items.size() - failed.load(), items.size());
    return failed.load() == 0 ? 0 : 1;
}
