// The one way a file reaches the disk from the network: into a `.part` file beside the destination, resumed with a
// range request after an interruption, retried on transient failures, checked against its published digests and
// only then moved under its final name. No half-written or unverified file ever stands under that name.
#pragma once

#include <orvane/core/result.hpp>
#include <orvane/net/http_client.hpp>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>

namespace orvane::net {

// One file to fetch. Digests are hexadecimal in any letter case.
struct DownloadItem {
    std::string url;
    std::filesystem::path dest;
    std::optional<std::string> sha1;
    std::optional<std::string> sha256;
    std::optional<std::string> sha512;
    // The size the document publishes, when it does: a longer body is refused at its first byte too many.
    std::optional<std::uint64_t> size;
};

// Told the bytes of this file written so far and, when the server states it, the file's whole size. Called on the
// downloading thread; must not block for long.
using ProgressSink = std::function<void(std::uint64_t bytes_done, std::optional<std::uint64_t> bytes_total)>;

// One download run: a client (its connections and allowed-source check) and a cancel flag. `cancel` may be called
// from any thread; the transfers of this run end with Cancelled at once, keeping their `.part` files.
class Downloader {
public:
    explicit Downloader(HttpClient client, std::stop_source cancel = {});

    void cancel() { m_cancel.request_stop(); }
    [[nodiscard]] std::stop_token stop_token() const { return m_cancel.get_token(); }
    [[nodiscard]] HttpClient const& client() const { return m_client; }

private:
    HttpClient m_client;
    std::stop_source m_cancel;
};

// `dest` with ".part" appended to its file name ("download.part" when it has none). Pure; any thread.
[[nodiscard]] std::filesystem::path part_path(std::filesystem::path const& dest);

// Checks `file` against the item's SHA-1, then its SHA-256, then its SHA-512, all from one read of the file; any
// may be absent, and with none any file passes (unread). Integrity naming the digest kind compared; InvalidInput
// when `file` is not a regular file; Io. Blocks on the file system; any thread.
[[nodiscard]] Status verify_download(DownloadItem const& item, std::filesystem::path const& file);

// With a digest given and `dest` a regular file matching it: the file's size; otherwise nothing (no digest, no
// file, a mismatch or an unreadable file, which a fetch would then replace). Blocks on the file system; any thread.
[[nodiscard]] std::optional<std::uint64_t> verified_in_place(DownloadItem const& item);

// Fetches one item:
// - With a digest given and `dest` already matching, nothing is requested and the size is reported as done.
// - Otherwise the body goes to `part_path(dest)`, resuming from its size with "Range: bytes=N-". A 206 is appended
//   only when its Content-Range starts at that offset, a 200 rewrites the file from the start, a 416 deletes it.
// - Up to 3 attempts; transport failures (the idle limit included) and 429 and 5xx answers are retried after
//   400, 800 and 1200 ms (`HttpTimings::download_retry_wait`). Stalls share one budget over the attempts
//   (`HttpTimings::download_stall_budget`): once a stall has spent it, the failure is final.
// - The digests follow the bytes as they are written (a resumed `.part` has its earlier bytes read once), so the
//   finished `.part` is verified without a second read, then renamed to `dest`. A resumed `.part` that fails its
//   digest (bytes another program left) is fetched once more from its start; a whole body that fails it is deleted
//   and not retried.
// - With a size given, an answer announcing more, or a body running past it, deletes the `.part` and is not
//   retried: InvalidInput "{url}: the server sent more than the {size} bytes published for it".
// Two calls for the same destination never write it at once, in one process or in two: the second waits for the
// first and then finds the file in place, or resumes what it left. Across processes the writer holds an exclusive
// flock on the `.part` while it writes, verifies and renames it, all through the one descriptor it opened: never
// through a link and only as a regular file with no other name (anything else standing there is removed, never what
// it leads to; a folder there is left with all it holds, failing with Other "{part} cannot be written; the folder
// put in its place is left at {part}"). No rename acts on a descriptor, so after the rename `dest` is checked to hold that file: what another
// program swapped in at the `.part` name is removed from `dest` as a name and the file fetched afresh once, a second
// swap failing with Other "{part} was replaced by another program while it was written"; a folder swapped in is
// left at `dest` and named in that failure at once. A second writer waits while that file changes, reporting its
// size as progress, and fails with Other "{part} is held by another program, ..." once it has not changed for what
// is left of the stall budget. Failures: InvalidInput (a refused address, nothing written),
// HttpStatus, Http, Integrity, Io, Other, Cancelled (the `.part` file stays for the next run, unless it is empty).
// Blocks the calling thread (which writes and hashes the file); any thread.
[[nodiscard]] Status download_file(Downloader const& downloader, DownloadItem const& item,
                                   ProgressSink const& progress = {});

// Which failure of download_file a caller may answer on its own.
enum class DownloadRefusal : std::uint8_t { None, LargerThanPublished };
struct DownloadFailure {
    core::CoreError error; // As download_file gives it.
    DownloadRefusal refusal = DownloadRefusal::None;
};
// download_file, telling a body refused for running past `item.size` apart from every other failure.
[[nodiscard]] tl::expected<void, DownloadFailure> download_file_or_refusal(Downloader const& downloader,
                                                                           DownloadItem const& item,
                                                                           ProgressSink const& progress = {});

} // namespace orvane::net
