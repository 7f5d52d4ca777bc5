/*
 * Turns the page's HTTP requests into command dispatches, shell operations, queued dialog answers,
 * an event stream and front-end files. Every request passes one admission check before routing;
 * the POST handlers then each return an Answer, which a shared wrapper writes out as JSON. The
 * routes are in place from construction, but bind() must run before serve(), because it claims the
 * port and fills in the host that admission compares against. Request threads may block on a
 * command's reply or on the next event, so stopping has to release both before the web server can
 * finish.
 */
#include "harness_server.hpp"

#include "app/command_not_found.hpp"
#include "app/context.hpp"
#include "app/progress_argument.hpp"
#include "bridge/command_error.hpp"

#include <harness_bridge_script.hpp>

#include <orvane/core/json.hpp>
#include <orvane/shell/opener.hpp>
#include <orvane/shell/shell_operations.hpp>

#include <httplib.h>

#include <fmt/format.h>

#include <future>
#include <mutex>
#include <utility>

namespace orvane::launcher {

namespace {

using Answer = std::pair<bool, std::string>; // Resolved?, then the JSON text.

// Carries a reply given on whatever thread the command ends on to the request thread waiting on
// the future. It only refers to the promise, which must outlive it, and a promise takes one value:
// a second resolve or reject would throw.
class PromiseResponder final : public Responder {
public:
    explicit PromiseResponder(std::promise<Answer>& promise) : m_promise(promise) { }
    void resolve(std::string json) override { m_promise.set_value({ true, std::move(json) }); }
    void reject(std::string json) override { m_promise.set_value({ false, std::move(json) }); }

private:
    std::promise<Answer>& m_promise;
};

// The second half of the answer is already JSON and is spliced in unescaped: { true, "null" }
// becomes {"ok":true,"value":null}. A failed command sets no HTTP error status, so the page tells
// failure by "ok" alone.
std::string reply_json(Answer const& answer)
{
    return answer.first ? R"({"ok":true,"value":)" + answer.second + "}"
                        : R"({"ok":false,"error":)" + answer.second + "}";
}

// Gives the harness's own refusals the same serialized form as a command's error, so the page
// reads both in one way.
Answer refusal(std::string_view code, std::string message)
{
    return { false, serialize_command_error(command_error_msg(code, std::move(message))) };
}

// A missing member and one that is not a string both give an empty text, so callers need no
// separate error path for a malformed name.
std::string member_text(json::Value const& object, std::string_view key)
{
    auto const* value = object.find(key);
    return value != nullptr && value->is_string() ? value->as_string() : std::string();
}

// Compares without stopping at the first difference, so the time taken tells nothing about the token.
bool same_secret(std::string_view given, std::string_view expected)
{
    // Unequal lengths start the result at 1, and OR never clears a bit, so "ab" against "abc"
    // stays different although the loop sees only the two equal characters.
    unsigned char difference = given.size() == expected.size() ? 0 : 1;
    for (std::size_t index = 0; index < given.size() && index < expected.size(); ++index)
        difference |= static_cast<unsigned char>(given[index] ^ expected[index]);
    return difference == 0;
}

} // namespace

// Built by aggregate initialization, so the first six fields must keep the order of the arguments
// the HarnessServer constructor passes. The handlers capture this object's address, which is why
// it lives behind a pointer and is never moved. The server comes last and so is destroyed first,
// before the state its handlers use.
struct HarnessServer::Routes {
    LauncherBackend& backend;
    EventStream& events;
    shell::AssetTable front_end;
    std::string token;
    std::shared_ptr<DialogAnswers> dialogs;
    std::set<std::string> failing_commands;
    std::string own_host; // "127.0.0.1:<port>"
    httplib::Server server;

    [[nodiscard]] bool admitted(httplib::Request const& request) const
    {
        if (request.get_header_value("Host") != own_host)
            return false;
        // Browsers send an Origin with every POST: a call without one did not come from our page.
        auto const origin = request.get_header_value("Origin");
        // Browsers leave Origin out of ordinary same-origin GETs, so only a GET may lack it; one
        // that is present must match whatever the method.
        if (origin.empty() ? request.method != "GET" : origin != "http://" + own_host)
            return false;
        std::string_view path = request.path;
        // One for the leading slash plus the token: with 32 characters the prefix ends at 33,
        // where the path must stop or go on with a slash. A longer first segment that merely
        // begins with the token is refused.
        auto const prefix_end = 1 + token.size();
        return path.size() >= prefix_end && path.front() == '/'
            && same_secret(path.substr(1, token.size()), token)
            && (path.size() == prefix_end || path[prefix_end] == '/');
    }

    void serve_file(std::string_view path, httplib::Response& response) const
    {
        // Set before any branch, so the browser keeps neither the bridge, an asset nor a 404 from
        // an earlier load.
        response.set_header("Cache-Control", "no-store");
        if (path == "/__orvane/bridge.js") {
            response.set_content(std::string(embedded::harness_bridge_script()), "text/javascript");
            return;
        }
        auto asset = shell::serve_asset(front_end, path);
        if (!asset) {
            response.status = 404;
            return;
        }
        auto body = std::move(asset->body);
        // Matching the start also accepts a type with a charset after it. The script's relative
        // address resolves below the token only because the page is served with a slash after it.
        if (asset->mime_type.starts_with("text/html")) {
            // A classic script in the head runs before the page's module scripts, as the shell's user script does.
            if (auto head = body.find("<head>"); head != std::string::npos)
                body.insert(head + 6, R"(<script src="__orvane/bridge.js"></script>)");
            response.set_header("Content-Security-Policy", launcher_content_policy());
        }
        response.set_content(std::move(body), std::string(asset->mime_type));
    }

    // Runs one command to its end on the request's thread: the dispatcher may answer later and
    // elsewhere, but the HTTP reply waits for it.
    [[nodiscard]] Answer invoke(std::string const& body)
    {
        auto message = json::parse(body);
        if (!message || !message->is_object())
            return refusal("invalid_input", "an invoke is a JSON object {name, args, channel}");
        auto const name = member_text(*message, "name");
        if (failing_commands.contains(name))
            return refusal("internal", fmt::format("{} failed: the harness was told to fail it", name));
        // The dispatcher takes arguments as JSON text, so the parsed member is written back out,
        // and absent arguments become an empty object.
        auto const* args = message->find("args");
        auto arguments = args != nullptr ? json::write(*args) : std::string("{}");
        // Only whole numbers from 1 to 4294967295 name a channel. With 0, a negative or a larger
        // number the command still runs, just without a progress argument.
        if (auto const* channel = message->find("channel"); channel != nullptr && channel->is_number()
            && channel->number_kind() == json::NumberKind::Unsigned && channel->as_unsigned() > 0
            && channel->as_unsigned() <= UINT32_MAX)
            arguments = with_progress_argument(arguments,
                                               ProgressChannel { static_cast<std::uint32_t>(channel->as_unsigned()) });

        // The promise lives in this frame while the responder only refers to it; waiting for the
        // answer before returning keeps the frame alive until the reply is set.
        std::promise<Answer> promise;
        auto answered = promise.get_future();
        Invoke call { name, std::move(arguments), std::make_unique<PromiseResponder>(promise) };
        // A name the dispatcher does not know leaves the invoke, responder included, untouched.
        if (!backend.dispatch_command(std::move(call)))
            call.responder->reject(command_not_found_error(name));
        // The dispatcher answers every invoke it takes exactly once, dropped replies included.
        return answered.get();
    }

    [[nodiscard]] Answer shell_operation(std::string const& body)
    {
        auto message = json::parse(body);
        if (!message || !message->is_object())
            return refusal("invalid_input", "a shell call is a JSON object {name, args}");
        auto const name = member_text(*message, "name");
        auto const operation = shell::find_shell_operation(name);
        if (!operation)
            return refusal("not_allowed", fmt::format("The page may not call the shell operation \"{}\".", name));
        switch (*operation) {
        case shell::ShellOperation::WindowIsMaximized:
            return { true, "false" };
        // All three kinds draw from one queue, so a test must queue its answers in the order the
        // dialogs appear, whatever their kind.
        case shell::ShellOperation::DialogMessage:
        case shell::ShellOperation::DialogOpen:
        case shell::ShellOperation::DialogSave:
            return { true, dialogs->next() };
        case shell::ShellOperation::OpenerOpenUrl: {
            // The address check still runs, so the page sees a refusal for an unacceptable
            // address; a missing or non-string url is checked as an empty one.
            auto const* args = message->find("args");
            auto checked = shell::check_openable(args != nullptr ? member_text(*args, "url") : std::string());
            if (!checked)
                return { false, serialize_command_error(command_error_from_core(checked.error())) };
            return { true, "null" }; // Nothing is opened: the harness has no desktop.
        }
        default:
            return { true, "null" }; // No window to move.
        }
    }

    [[nodiscard]] Answer queue_dialog_answers(std::string const& body)
    {
        auto answers = json::parse(body);
        if (!answers || !answers->is_array())
            return refusal("invalid_input", "dialog answers are a JSON array");
        // Each element is stored as its own JSON text, so [true,null] queues "true" and then
        // "null", ready to be returned unchanged as a dialog's value. An empty array queues
        // nothing and still succeeds.
        for (auto const& answer : answers->items())
            dialogs->push(json::write(answer));
        return { true, "null" };
    }

    void install()
    {
        // Runs ahead of route matching, so a request without the token gets the same 403 whether
        // or not its path exists.
        server.set_pre_routing_handler([this](httplib::Request const& request, httplib::Response& response) {
            if (admitted(request))
                return httplib::Server::HandlerResponse::Unhandled;
            response.status = 403;
            response.set_content("refused\n", "text/plain");
            return httplib::Server::HandlerResponse::Handled;
        });
        auto const prefix = "/" + token;
        auto const post = [this](std::string const& path, Answer (Routes::*handle)(std::string const&)) {
            server.Post(path, [this, handle](httplib::Request const& request, httplib::Response& response) {
                response.set_content(reply_json((this->*handle)(request.body)), "application/json");
            });
        };
        post(prefix + "/__orvane/invoke", &Routes::invoke);
        post(prefix + "/__orvane/shell", &Routes::shell_operation);
        post(prefix + "/__orvane/dialog-answers", &Routes::queue_dialog_answers);
        server.Get(prefix + "/__orvane/events", [this](httplib::Request const&, httplib::Response& response) {
            // The reader is registered before the response starts and belongs to this one request;
            // the provider below is then called again for each frame.
            auto const reader = events.connect();
            response.set_header("Cache-Control", "no-store");
            response.set_chunked_content_provider(
                "text/event-stream", [this, reader](std::size_t, httplib::DataSink& sink) {
                    // A comment line now and then keeps an idle stream from looking dead.
                    auto frame = events.take(reader, std::chrono::seconds(15));
                    // No frame at all means the stream has ended, while an empty one means the
                    // wait ran out with nothing to send. A failed write returns false, which ends
                    // the response once the page has gone.
                    if (!frame) {
                        sink.done();
                        return true;
                    }
                    auto const text = frame->empty() ? std::string(": idle\n\n") : std::move(*frame);
                    return sink.write(text.data(), text.size());
                });
        });
        // Without the final slash, the page's relative addresses would resolve against the root,
        // lose the token and be refused.
        server.Get(prefix, [prefix](httplib::Request const&, httplib::Response& response) {
            response.set_redirect(prefix + "/");
        });
        // Comes after the events route because httplib takes the first match. The token becomes
        // part of a regular expression here, so it must hold no special characters; the captured
        // path keeps its leading slash.
        server.Get(prefix + "(/.*)", [this](httplib::Request const& request, httplib::Response& response) {
            serve_file(request.matches[1].str(), response);
        });
    }
};

HarnessServer::HarnessServer(LauncherBackend& backend, EventStream& events, shell::AssetTable front_end,
                             std::string token,
                             std::shared_ptr<DialogAnswers> dialogs, std::set<std::string> failing_commands)
    : m_routes(std::make_unique<Routes>(backend, events, front_end, std::move(token),
                                        std::move(dialogs), std::move(failing_commands)))
{
    m_routes->install();
}

// Defined here because destroying the pointer needs the complete Routes, which the header only
// declares.
HarnessServer::~HarnessServer() = default;

Result<std::string> HarnessServer::bind()
{
    auto const port = m_routes->server.bind_to_any_port("127.0.0.1");
    if (port < 0)
        return fail(core::CoreError::other("the harness could not bind a loopback port"));
    // Set before any request is accepted, so the handler threads can read it without a lock.
    m_routes->own_host = fmt::format("127.0.0.1:{}", port);
    return fmt::format("http://{}/{}/", m_routes->own_host, m_routes->token);
}

void HarnessServer::serve()
{
    m_routes->server.listen_after_bind();
}

void HarnessServer::stop()
{
    // The web server's end joins the threads that wait for commands' answers: the commands are told first.
    m_routes->backend.request_exit();
    // Wakes the event readers, which could otherwise hold their threads for up to 15 seconds each.
    m_routes->events.close();
    m_routes->server.stop();
}

bool HarnessServer::listening() const
{
    return m_routes->server.is_running();
}

} // namespace orvane::launcher
