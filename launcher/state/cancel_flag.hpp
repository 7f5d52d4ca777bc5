// A long job's stop request: set by the job's cancel command or by the launcher's exit, whichever comes first.
// Transfers, lock waits and network calls take its token, so a request reaches them where they wait.
#pragma once

#include <memory>
#include <stop_token>

namespace orvane::launcher {

class StopRequest {
public:
    // Already requested when `exit` is.
    explicit StopRequest(std::stop_token const& exit) : m_on_exit(exit, Forward { m_source }) { }
    StopRequest(StopRequest const&) = delete;
    StopRequest& operator=(StopRequest const&) = delete;

    void request() noexcept { m_source.request_stop(); }
    [[nodiscard]] bool requested() const noexcept { return m_source.stop_requested(); }
    [[nodiscard]] std::stop_token token() const noexcept { return m_source.get_token(); }
    // For the download engine, which stops its transfers through a source of its own kind.
    [[nodiscard]] std::stop_source source() const noexcept { return m_source; }

private:
    struct Forward {
        std::stop_source target;
        void operator()() noexcept { target.request_stop(); }
    };

    std::stop_source m_source; // Before the callback, which may fire while it is being built.
    std::stop_callback<Forward> m_on_exit;
};

using CancelFlag = std::shared_ptr<StopRequest>;

} // namespace orvane::launcher
