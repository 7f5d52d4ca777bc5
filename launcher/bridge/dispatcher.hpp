// The one handler of the front end's invokes. It matches the command name, reads the argument object into the
// command's argument record and runs the registered body: on the task runtime's workers for task commands, on
// its blocking pool for the long ones, at once for the inline ones. Every matched invoke gets exactly one answer:
// the body's result as compact JSON, its CommandError, the argument failure as a JSON string, "unsupported" while
// no body is registered, or "internal" when a body throws. A task or blocking command's answer goes through the
// event emitter's queue, so it never overtakes an event its body emitted. Nothing here knows of the shell: it
// adapts its calls to Invoke and Responder.
#pragma once

#include "bridge/all_arguments.hpp"
#include "bridge/command_error.hpp"
#include "bridge/command_table.hpp"
#include "bridge/event_emitter.hpp"
#include "bridge/reply.hpp"
#include "bridge/responder.hpp"

#include <orvane/core/json_codec.hpp>
#include <orvane/core/result.hpp>
#include <orvane/core/runtime.hpp>

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <type_traits>
#include <utility>

#include <tl/expected.hpp>

namespace orvane::launcher {

// What a body may use besides its arguments. The application state is captured by the body itself when it is
// registered.
struct CommandContext {
    EventEmitter& events;
};

// How long a body may take, as its registration declares it. `Waits`: it waits on the network, a child process,
// a lock or file work that grows with the player's data, so the command table must run it on the blocking pool;
// `Quick` bodies run on the few fixed workers or inline.
enum class BodyPace : std::uint8_t { Quick, Waits };

// A body's outcome: its result record (void: the answer is null) or the error the front end is shown.
template <class T>
using CommandResult = tl::expected<T, CommandError>;

// A library failure as the rejection of any body: `return core_rejection(CoreError::not_found(...));`.
[[nodiscard]] inline tl::unexpected<CommandError> core_rejection(core::CoreError error)
{
    return tl::unexpected(command_error_from_core(std::move(error)));
}

class CommandDispatcher {
public:
    // Each task keeps the registered bodies alive, so the dispatcher may go before its tasks end; the emitter
    // must outlive them (destroy the runtime, which waits for running tasks, first).
    CommandDispatcher(core::TaskRuntime& runtime, EventEmitter& events);
    CommandDispatcher(CommandDispatcher const&) = delete;
    CommandDispatcher& operator=(CommandDispatcher const&) = delete;

    // Registers the body of the command whose argument record is `Args`, declaring its pace:
    //   dispatcher.set_body<args::InstanceDelete>(BodyPace::Waits, [&state](args::InstanceDelete a,
    //                                             CommandContext const& c) -> CommandResult<RemovedInstance> { ... });
    // The result type needs a json::Codec. Register while building the application, before the first dispatch;
    // a second registration replaces the first.
    template <class Args, class Body>
    void set_body(BodyPace pace, Body body)
    {
        using Outcome = std::invoke_result_t<Body&, Args, CommandContext const&>;
        static_assert(std::is_same_v<typename Outcome::error_type, CommandError>,
                      "a body returns CommandResult<T>");
        m_table->paces[index_of<Args>()] = pace;
        m_table->runners[index_of<Args>()] = [body = std::move(body)](json::Value const& arguments, Reply& reply,
                                                                      CommandContext const& context) {
            auto args = read_arguments<Args>(arguments);
            if (!args) {
                reject_arguments(reply, args.error());
                return;
            }
            answer(reply, body(std::move(*args), context));
        };
    }

    // Takes the invoke and returns true when its name is a command's; the invoke is then that command's and is
    // answered exactly once. False leaves the invoke untouched and unanswered, for the shell to reject with its
    // own not-found text. Task commands return at once; inline commands answer before returning. Any thread;
    // never throws.
    [[nodiscard]] bool dispatch_command(Invoke&& invoke);

    // The pace the registered body of command_list[index] declared; nothing while no body is registered.
    [[nodiscard]] std::optional<BodyPace> declared_pace(std::size_t index) const { return m_table->paces.at(index); }

private:
    using Runner = std::function<void(json::Value const& arguments, Reply& reply, CommandContext const& context)>;

    struct Table {
        CommandContext context;
        std::array<Runner, command_count> runners;
        std::array<std::optional<BodyPace>, command_count> paces;
    };

    template <class Args>
    static constexpr std::size_t index_of()
    {
        constexpr auto index = find_command(CommandArguments<Args>::command);
        static_assert(index.has_value());
        return *index;
    }

    template <class T>
    static void answer(Reply& reply, CommandResult<T> const& outcome)
    {
        if (!outcome)
            reply.reject(outcome.error());
        else if constexpr (std::is_void_v<T>)
            reply.resolve("null");
        else
            reply.resolve(json::to_json(*outcome));
    }

    static void reject_arguments(Reply& reply, std::string_view text);

    template <std::size_t... Index>
    void register_readers(std::index_sequence<Index...>);

    static void run(Table const& table, std::size_t index, std::string_view arguments, Reply& reply);

    core::TaskRuntime& m_runtime;
    std::shared_ptr<Table> m_table;
};

} // namespace orvane::launcher

// In a body returning CommandResult: yields the value of a Result, or returns its error as core_rejection words
// it. A minecraft::Outcome works the same once bridge/outcome_error.hpp is included. A GNU statement expression,
// like ORVANE_TRY.
#define ORVANE_TRY_COMMAND(expr)                                                                                       \
    ({                                                                                                                 \
        auto&& orvane_try_command_result_ = (expr);                                                                    \
        if (!orvane_try_command_result_)                                                                               \
            return ::orvane::launcher::core_rejection(std::move(orvane_try_command_result_).error());                  \
        ::orvane::detail::take_value(std::move(orvane_try_command_result_));                                           \
    })
