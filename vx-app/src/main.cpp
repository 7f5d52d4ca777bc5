// Voxmere Prototype: walk the floating garden, break and place blocks; every edit is saved at once.
#include "garden_game.hpp"

#include <orvane/gamekit/window.hpp>

#include <cstdio>
#include <cstdlib>

int main()
{
    orvane::gamekit::WindowSettings settings;
    settings.title = "Voxmere \u2014 Prototype";
    settings.width = 1024;
    settings.height = 640;
    settings.samples = 4;
    settings.max_batch_vertices = 10'000;
    settings.max_batch_indices = 5'000;
    auto window = orvane::gamekit::Window::open(settings);
    if (!window) {
        std::fprintf(stderr, "voxmere: %s\n", window.error().message().c_str());
        return EXIT_FAILURE;
    }
    orvane::voxmere::run_garden(*window);
    return EXIT_SUCCESS;
}
