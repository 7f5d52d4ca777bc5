/*
 * Reports whether the assistant can run, as a status for the settings in force at the time of the
 * call. The check goes in steps, each needing the one before: a client for the configured
 * endpoint, an answer from the server there, and at least one installed model. The first step that
 * fails returns its own error text and a hint on what to do about it.
 */
#include "commands/assistant/assistant_commands.hpp"

#include "state/accessors.hpp"

#include <orvane/core/error.hpp>

namespace orvane::launcher {

namespace {

constexpr std::string_view install_hint =
    "Orvane Launcher uses local inference only. Install Ollama from https://ollama.com/download, start it, then pull "
    "a model such as qwen2.5:7b-instruct (about 6 GB of RAM) or llama3.2:3b (about 3 GB). Everything except the "
    "assistant works without it.";

ModelInfo model_info(ai::TagModel const& model)
{
    // Parameter size and family stay empty unless the server sent details for the model.
    ModelInfo info { model.name, model.size, std::nullopt, std::nullopt };
    if (model.details) {
        info.parameter_size = model.details->parameter_size;
        info.family = model.details->family;
    }
    return info;
}

} // namespace

AiStatus ai_status(AppState& state, AssistantOptions const& options)
{
    auto const settings = current_settings(state);
    auto const client = ai::new_ollama_client(settings.ai_endpoint, options.client);
    // Without a client there is no endpoint to report, so a fixed text takes its place.
    if (!client)
        return AiStatus { false, "Local Ollama endpoint required", {}, client.error().message(),
                          "Use localhost or a loopback IP address in Settings." };
    // The launcher's exit ends a wait on a server that accepted the connection and never answers.
    auto const tags = ai::list_models(*client, state.exit.get_token());
    if (!tags)
        return AiStatus { false, client->endpoint(), {}, tags.error().message(), std::string(install_hint) };
    // A server that answers but holds no model still counts as unavailable, with a hint about
    // pulling a model instead of installing Ollama.
    if (tags->models.empty())
        return AiStatus { false, client->endpoint(), {}, "Ollama is running but no model is installed",
                          "Install a model in a terminal, for example: ollama pull qwen2.5:7b-instruct" };
    AiStatus status { true, client->endpoint(), {}, std::nullopt, std::nullopt };
    for (auto const& model : tags->models)
        status.models.push_back(model_info(model));
    return status;
}

} // namespace orvane::launcher
