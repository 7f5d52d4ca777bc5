// Frames per second and the longest frame of voxmere-nova's own frame (play step, streaming, autosave, drawing)
// while the player flies fast along +x, so new chunks stream in every few frames. Needs an X display: run it as
//   bash tests/with_xvfb.sh /usr/bin/Xvfb 600 build/bench/bench_tarrow_frames [frames]
// (Mesa's software renderer under Xvfb). Prints figures; asserts nothing.
#include <orvane/tarrow/block_atlas.hpp>
#include <orvane/tarrow/game.hpp>
#include <orvane/tarrow/game_draw.hpp>
#include <orvane/tarrow/sky.hpp>

#include <orvane/gamekit/window.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <variant>

#include <unistd.h>

namespace {

using namespace orvane;
using namespace orvane::tarrow;

// Holds W and Left Control, presses F once (flight) after the first click, with the window's own clock.
class FlyingInput final : public GameInput {
public:
    explicit FlyingInput(gamekit::Window& window) : m_window(window) { }
    int frame = 0;
    bool key_held(gamekit::Key key) const override { return key == gamekit::Key::W || key == gamekit::Key::LeftControl; }
    bool key_pressed(gamekit::Key key) const override { return frame == 1 && key == gamekit::Key::F; }
    bool mouse_pressed(gamekit::MouseButton button) const override { return frame == 0 && button == gamekit::MouseButton::Left; }
    glm::vec2 mouse_position() const override { return { 640, 360 }; }
    float wheel() const override { return 0; }
    glm::vec2 window_size() const override { return { 1280, 720 }; }
    double now() const override { return m_window.time(); }
    float frame_time() const override { return m_window.frame_time(); }
    void capture_cursor(bool) override { }

private:
    gamekit::Window& m_window;
};

} // namespace

int main(int argc, char** argv)
{
    int const frames = argc > 1 ? std::max(10, std::atoi(argv[1])) : 600;
    auto window = gamekit::Window::open({ .title = "tarrow frames", .width = 1280, .height = 720, .samples = 0,
                                          .max_batch_vertices = 60'000, .max_batch_indices = 90'000 });
    if (!window) {
        std::fprintf(stderr, "%s\n", window.error().message().c_str());
        return 1;
    }
    auto const data = std::filesystem::temp_directory_path() / ("tarrow-frames-" + std::to_string(::getpid()));
    auto opened = open_game(data, 12345);
    if (auto const* fatal = std::get_if<std::string>(&opened)) {
        std::fprintf(stderr, "%s\n", fatal->c_str());
        return 1;
    }
    auto& game = std::get<Game>(opened);
    auto atlas = build_default_atlas({});
    if (!atlas)
        return 1;
    game.world.atlas = *atlas;
    while (!load_step(game, window->time())) { }
    auto const fog = create_fog_material(65, 100);
    start_sky_and_notice(game, fog.material != nullptr, 0, window->time());
    game.player.position.y = 85; // Above the hills and trees.
    game.player.pitch = 0;
    game.player.yaw = 1.5707963F; // Along +x.

    FlyingInput input(*window);
    double longest = 0;
    auto const began = std::chrono::steady_clock::now();
    for (; input.frame < frames; ++input.frame) {
        auto const start = std::chrono::steady_clock::now();
        play_frame(game, input);
        draw_game(*window, game, **atlas, fog);
        window->next_frame();
        std::chrono::duration<double> const took = std::chrono::steady_clock::now() - start;
        if (input.frame > 2)
            longest = std::max(longest, took.count());
    }
    std::chrono::duration<double> const total = std::chrono::steady_clock::now() - began;
    std::printf("frames %d, %.1f frames per second, longest frame %.1f ms, flew to x = %.0f, %zu chunks loaded\n",
                frames, frames / total.count(), longest * 1000, game.player.position.x, game.world.chunks.size());
    std::filesystem::remove_all(data);
    return 0;
}
