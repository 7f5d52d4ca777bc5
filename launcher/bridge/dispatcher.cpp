/*
 * Matches an invoke to its command, parses its arguments and runs the command's runner, inline or
 * as a task. The constructor fills the runner table with one reader per command, and set_body
 * later replaces entries. Table and Reply travel into the task together, so it needs nothing of
 * the dispatcher itself. Task answers pass through the emitter's queue, while inline ones go
 * straight to the responder.
 */
#include "bridge/dispatcher.hpp"

#include <orvane/core/utf8.hpp>

#include <fmt/format.h>

#include <exception>
#include <string>

namespace orvane::launcher {

namespace {

template <std::size_t... Index>
consteval bool arguments_follow_command_list(std::index_sequence<Index...>)
{
    return ((CommandArguments<std::tuple_element_t<Index, AllCommandArguments>>::command == command_list[Index].name)
            && ...);
}

static_assert(std::tuple_size_v<AllCommandArguments> == command_count,
              "every command in command_names.json needs an argument record in all_arguments.hpp");
static_assert(arguments_follow_command_list(std::make_index_sequence<command_count> {}),
              "all_arguments.hpp must list the argument records in the order of command_names.json");

// Argument failures are answered as a bare JSON string, unlike a body's CommandError object, so
// their text is quoted here.
std::string json_string(std::string_view text)
{
    std::string out;
    json::append_quoted(out, text);
    return out;
}

// Hands the answer to the emitter's queue, behind the events the body emitted before it returned.
class AnswerAfterEvents final : public Responder {
public:
    AnswerAfterEvents(EventEmitter& events, std::unique_ptr<Responder> responder)
        : m_events(events), m_responder(std::move(responder))
    {
    }
    // The responder is moved into the queue, so this object can carry only one answer, either
    // resolve or reject.
    void resolve(std::string json) override { m_events.answer(std::move(m_responder), std::move(json), false); }
    void reject(std::string json) override { m_events.answer(std::move(m_responder), std::move(json), true); }

private:
    // A reference, held by tasks that may still be queued: the emitter must outlive them.
    EventEmitter& m_events;
    std::unique_ptr<Responder> m_responder;
};

// An exception's text may hold bytes that are not UTF-8, so they are replaced before the text goes
// into JSON.
CommandError unexpected_failure(std::string_view command, std::string detail)
{
    return command_error_with_detail("internal", fmt::format("command {} failed unexpectedly", command),
                                     core::utf8_lossy(detail));
}

} // namespace

CommandDispatcher::CommandDispatcher(core::TaskRuntime& runtime, EventEmitter& events)
    : m_runtime(runtime), m_table(std::make_shared<Table>(Table { CommandContext { events }, {} }))
{
    register_readers(std::make_index_sequence<command_count> {});
}

// Until a body is registered a command still reads its arguments, so argument failures look the same before
// and after, and then answers "unsupported".
template <std::size_t... Index>
void CommandDispatcher::register_readers(std::index_sequence<Index...>)
{
    // The index arrives as a type, because it must be a compile-time constant to pick the tuple
    // element inside the lambda.
    auto const one = [this]<std::size_t I>(std::integral_constant<std::size_t, I>) {
        using Args = std::tuple_element_t<I, AllCommandArguments>;
        m_table->runners[I] = [](json::Value const& arguments, Reply& reply, CommandContext const&) {
            auto args = read_arguments<Args>(arguments);
            if (!args) {
                reject_arguments(reply, args.error());
                return;
            }
            reply.reject(command_error_msg(
                "unsupported", fmt::format("the command {} is not available in this build", command_list[I].name)));
        };
    };
    (one(std::integral_constant<std::size_t, Index> {}), ...);
}

void CommandDispatcher::reject_arguments(Reply& reply, std::string_view text)
{
    reply.reject(json_string(text));
}

bool CommandDispatcher::dispatch_command(Invoke&& invoke)
{
    // Nothing is moved out of the invoke before the name has matched, which keeps it whole for the
    // caller when the answer is false.
    auto const index = find_command(invoke.command);
    if (!index)
        return false;
    auto const& info = command_list[*index];
    if (info.mode == CommandMode::Inline) {
        // Inline commands skip the ordering wrapper and the task, so the answer is given before
        // this function returns.
        Reply reply(info.name, std::move(invoke.responder));
        run(*m_table, *index, invoke.arguments, reply);
        return true;
    }
    try {
        // If the allocation throws, the responder has not been moved yet and the handler below can
        // still reject through it.
        auto ordered = std::make_unique<AnswerAfterEvents>(m_table->context.events, std::move(invoke.responder));
        Reply reply(info.name, std::move(ordered));
        // The shared table keeps the runners alive while the task waits or runs, and the argument
        // text is moved in so that the task owns it. Capturing `this` instead would tie the task
        // to the dispatcher's lifetime.
        auto task = [table = m_table, index = *index, arguments = std::move(invoke.arguments),
                     reply = std::move(reply)]() mutable { run(*table, index, arguments, reply); };
        if (info.mode == CommandMode::Blocking)
            m_runtime.spawn_blocking(std::move(task));
        else
            m_runtime.spawn(std::move(task));
    } catch (...) {
        // The task could not be queued (out of memory, no thread): its Reply, dropped with it, has rejected; one
        // never made rejects here.
        if (invoke.responder)
            Reply const rejects_when_dropped(info.name, std::move(invoke.responder));
    }
    // True even when queuing failed: the name was a command's, so the shell must not answer as
    // well.
    return true;
}

void CommandDispatcher::run(Table const& table, std::size_t index, std::string_view arguments, Reply& reply)
{
    auto const command = command_list[index].name;
    try {
        auto object = json::parse(arguments);
        // Valid JSON of another type, such as an array, is refused here with a type fault, while
        // broken JSON gives the parser's own message. The runners can therefore rely on getting an
        // object.
        if (!object || !object->is_object()) {
            auto const reason = object ? json::invalid_type(*object, "a map").message() : object.error().message();
            reply.reject(json_string(fmt::format("invalid args for command `{}`: {}", command, reason)));
            return;
        }
        // The entry is never empty, since the constructor gave every index a reader. Whatever it
        // throws is caught below and answered as "internal", so no exception leaves the task or
        // the inline call from here.
        table.runners[index](*object, reply, table.context);
    } catch (std::exception const& error) {
        reply.reject(unexpected_failure(command, error.what()));
    } catch (...) {
        reply.reject(unexpected_failure(command, "unknown exception"));
    }
}

} // namespace orvane::launcher
