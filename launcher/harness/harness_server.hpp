// The web test harness's HTTP side: serves the built front end on a loopback port, under a random per-run token,
// with the injected bridge, and carries the page's calls to the launcher's backend.
//   /<token>/...                    the front end (HTML gets the bridge script and the content policy)
//   /<token>/__orvane/bridge.js     the injected bridge
//   /<token>/__orvane/invoke        POST {name, args, channel} -> {ok, value} | {ok: false, error}
//   /<token>/__orvane/shell         POST {name, args}: the shell operations, dialogs answered from the queue
//   /<token>/__orvane/events        the server-sent event stream
//   /<token>/__orvane/dialog-answers POST [answer, ...]: queued answers for the next dialogs, in order
// Every request must carry the token and our own Host; a POST must come from our own Origin.
// Invokes of the commands named in `failing_commands` never reach the backend: they fail with an "internal"
// error, so tests can see how the page takes a failing command.
#pragma once

#include "app/backend.hpp"
#include "dialog_answers.hpp"
#include "event_stream.hpp"

#include <orvane/core/result.hpp>
#include <orvane/shell/assets.hpp>

#include <memory>
#include <set>
#include <string>

namespace orvane::launcher {

class HarnessServer {
public:
    // `dialogs` is the queue the page's dialogs and the commands' file dialogs share.
    HarnessServer(LauncherBackend& backend, EventStream& events, shell::AssetTable front_end, std::string token,
                  std::shared_ptr<DialogAnswers> dialogs, std::set<std::string> failing_commands = {});
    ~HarnessServer();
    HarnessServer(HarnessServer const&) = delete;
    HarnessServer& operator=(HarnessServer const&) = delete;

    // Binds a free port on 127.0.0.1 and returns the page's address. Io when no port can be bound.
    [[nodiscard]] Result<std::string> bind();
    // Serves until stop(). Blocks.
    void serve();
    // Ends serve(): the backend's exit first, so commands waiting on a silent server answer and their threads can
    // be joined, then the event stream, so its readers let go. Any thread; only once listening() is true.
    void stop();
    // True from when serve() has begun to accept until it returns.
    [[nodiscard]] bool listening() const;

private:
    struct Routes;
    std::unique_ptr<Routes> m_routes;
};

} // namespace orvane::launcher
