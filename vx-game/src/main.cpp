// voxmere-nova: Voxmere Tarrow as a program of its own, started by the launcher's play button. No arguments;
// the world lives in the per-user data folder.
#include <orvane/tarrow/block_atlas.hpp>
#include <orvane/tarrow/game.hpp>
#include <orvane/tarrow/game_draw.hpp>
#include <orvane/tarrow/resource_pack.hpp>
#include <orvane/tarrow/sky.hpp>
#include <orvane/tarrow/window_icon.hpp>

#include <orvane/gamekit/texture.hpp>
#include <orvane/gamekit/window.hpp>

#include <fmt/format.h>

#include <chrono>
#include <cmath>
#include <cstdio>

namespace {

using namespace orvane;
using namespace orvane::tarrow;

constexpr gamekit::ColorF backdrop { 0.09F, 0.16F, 0.22F, 1 };
constexpr gamekit::ColorF mint { 0.63F, 0.94F, 0.83F, 1 };
constexpr gamekit::ColorF white { 1, 1, 1, 1 };

// Lets play_frame read input through the GameInput interface instead of a concrete window. It
// keeps only a reference, so the window must outlive it, and each call asks the window anew, so a
// resize shows up at once.
class WindowInput final : public GameInput {
public:
    explicit WindowInput(gamekit::Window& window) : m_window(window) { }
    bool key_held(gamekit::Key key) const override { return m_window.key_held(key); }
    bool key_pressed(gamekit::Key key) const override { return m_window.key_pressed(key); }
    bool mouse_pressed(gamekit::MouseButton button) const override { return m_window.mouse_pressed(button); }
    glm::vec2 mouse_position() const override { return m_window.mouse_position(); }
    float wheel() const override { return m_window.wheel(); }
    glm::vec2 window_size() const override
    {
        return { static_cast<float>(m_window.width()), static_cast<float>(m_window.height()) };
    }
    double now() const override { return m_window.time(); }
    float frame_time() const override { return m_window.frame_time(); }
    void capture_cursor(bool captured) override { m_window.set_cursor_grabbed(captured); }

private:
    gamekit::Window& m_window;
};

void draw_centred(gamekit::Renderer& r, std::string_view text, float width, float baseline, float size,
                  gamekit::ColorF color)
{
    r.draw_text(text, { (width - r.measure_text(text, size)) / 2, baseline }, size, color);
}

// The window can only be closed from here: nothing is loaded and nothing is saved.
void show_fatal_error(gamekit::Window& window, std::string_view message)
{
    // A string_view need not end in a null character, so the length is passed along explicitly.
    std::fprintf(stderr, "voxmere-nova: %.*s\n", static_cast<int>(message.size()), message.data());
    while (!window.should_close()) {
        auto& r = window.renderer();
        auto const w = static_cast<float>(window.width());
        r.clear(backdrop);
        draw_centred(r, "VOXMERE TARROW", w, 120, 42, white);
        draw_centred(r, message, w, 180, 20, { 1.0F, 0.55F, 0.55F, 1 });
        draw_centred(r, "Close this window to exit.", w, 220, 18, mint);
        window.next_frame();
    }
}

// Only draws; the caller must call next_frame afterwards to put the picture on screen.
void draw_loading(gamekit::Window& window)
{
    auto& r = window.renderer();
    auto const w = static_cast<float>(window.width());
    auto const h = static_cast<float>(window.height());
    r.clear(backdrop);
    draw_centred(r, "VOXMERE TARROW", w, h / 2 - 40, 52, white);
    draw_centred(r, "Generating terrain...", w, h / 2 + 10, 22, mint);
}

// Runs the program from opening the world to closing the window. Failures in the data folder, the
// world or the atlas each show an error screen and return 1. The steps depend on each other: the
// world needs the folder, and loading starts only after the atlas is attached to the world.
int run_game(gamekit::Window& window)
{
    auto const data_dir = local_data_dir();
    if (!data_dir) {
        show_fatal_error(window, fmt::format("Could not open the local world: {}", data_dir.error().message()));
        return 1;
    }
    auto opened = open_game(*data_dir, seed_from_clock(std::chrono::system_clock::now()));
    // The variant holds either a message for the player or the opened game. The game stays inside
    // opened, and the reference below points into it.
    if (auto const* fatal = std::get_if<std::string>(&opened)) {
        show_fatal_error(window, *fatal);
        return 1;
    }
    auto& game = std::get<Game>(opened);
    auto const pack = load_resource_pack(*data_dir);
    auto atlas = build_default_atlas(pack);
    if (!atlas) {
        show_fatal_error(window, fmt::format("Could not open the local world: {}", atlas.error().message()));
        return 1;
    }
    game.world.atlas = *atlas;

    // One loading frame is shown before the first load step, so the player does not face a blank
    // window while that step runs.
    draw_loading(window);
    window.next_frame();
    // Loading is cut into steps so that the window keeps responding. If the player closes it
    // midway, the main loop below is never entered and the function returns 0.
    while (!window.should_close() && !load_step(game, window.time())) {
        draw_loading(window);
        window.next_frame();
    }
    auto const fog = create_fog_material(65.0F, 100.0F);
    start_sky_and_notice(game, fog.material != nullptr, filled_slots(pack), window.time());

    WindowInput input(window);
    while (!window.should_close()) {
        // Simulating before drawing makes the picture show this frame's input instead of the
        // previous one's.
        play_frame(game, input);
        draw_game(window, game, **atlas, fog);
        window.next_frame();
    }
    return 0;
}

} // namespace

// Opens the window and hands over to run_game, whose result becomes the exit code. Without a
// window there is nowhere to show an error, so that failure goes to stderr only.
int main()
{
    gamekit::WindowSettings settings;
    settings.title = "Voxmere Tarrow";
    settings.width = 1280;
    settings.height = 720;
    settings.samples = 4;
    settings.icons = tarrow::window_icons();
    // One chunk mesh fits one draw call.
    settings.max_batch_vertices = 60'000;
    // Matches the vertex limit for four-cornered faces made of two triangles: 60,000 vertices are
    // 15,000 faces, and six indices each make 90,000.
    settings.max_batch_indices = 90'000;
    auto window = gamekit::Window::open(settings);
    if (!window) {
        std::fprintf(stderr, "voxmere-nova: %s\n", window.error().message().c_str());
        return 1;
    }
    return run_game(*window);
}
