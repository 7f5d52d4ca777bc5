// The rules of a Voxmere Tarrow run: start-up from the data folder, loading, the states (released, playing,
// inventory, dead), every key and mouse binding, break, place, eat, craft, respawn, status messages and the
// autosave. Input and clock come through GameInput, so the window drives it in the program and a script in
// the tests. Game thread.
#pragma once

#include <orvane/gamekit/input.hpp>
#include <orvane/tarrow/inventory.hpp>
#include <orvane/tarrow/player.hpp>
#include <orvane/tarrow/save_storage.hpp>
#include <orvane/tarrow/world.hpp>

#include <glm/vec2.hpp>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <variant>

namespace orvane::tarrow {

// What one frame of play reads, and the cursor it sets.
class GameInput {
public:
    virtual ~GameInput() = default;
    [[nodiscard]] virtual bool key_held(gamekit::Key key) const = 0;
    [[nodiscard]] virtual bool key_pressed(gamekit::Key key) const = 0; // Went down since the last frame.
    [[nodiscard]] virtual bool mouse_pressed(gamekit::MouseButton button) const = 0;
    [[nodiscard]] virtual glm::vec2 mouse_position() const = 0; // Logical pixels.
    [[nodiscard]] virtual float wheel() const = 0;              // Up is positive.
    [[nodiscard]] virtual glm::vec2 window_size() const = 0;    // Logical pixels.
    [[nodiscard]] virtual double now() const = 0;               // Seconds since the program started.
    [[nodiscard]] virtual float frame_time() const = 0;         // Seconds the last frame took.
    virtual void capture_cursor(bool captured) = 0;             // Grabbed and hidden, or free and shown.
};

enum class GameScreen { Released, Playing, InventoryPanel, Dead };

struct Game {
    WorldLock lock;
    BlockWorld world;
    Inventory inventory {};
    Player player;
    bool captured = false;
    bool inventory_open = false;
    bool save_pending = true;
    bool fog_available = false; // The fog material was built.
    bool fog_enabled = false;   // Fog, gradient sky and clouds; only ever on while fog_available.
    std::size_t selected_slot = 0;
    std::string status_text;
    double status_until = 0;
    std::string notice_text;
    double notice_until = 0;
    std::string save_error;
    double last_save_time = 0;
    double save_retry_time = 0;
    glm::vec2 previous_mouse {}; // Window-normalised, -1..1 on each axis.
    // Loading.
    ChunkPosition start_chunk;
    std::optional<glm::vec3> saved_position;
    bool loaded = false;
};

inline constexpr float reach = 6.0F;

// The seed of a new world: the clock's nanoseconds since 1970 (low 32 bits) xor 0x9E3779B9; 6173 before 1970.
[[nodiscard]] std::uint32_t seed_from_clock(std::chrono::system_clock::time_point now);
// 1 when a key of `positive` is held and none of `negative`, -1 the other way round, else 0.
[[nodiscard]] float any_key_down(GameInput const& input, std::initializer_list<gamekit::Key> positive,
                                 std::initializer_list<gamekit::Key> negative);

// Locks the world in `data_dir` (waiting at most `lock_wait` for another copy) and reads its save; the fatal
// screen's text on failure.
[[nodiscard]] std::variant<Game, std::string> open_game(std::filesystem::path const& data_dir, std::uint32_t new_seed,
                                                        std::chrono::milliseconds lock_wait = core::world_lock_wait);
// One loading frame; true once the terrain around the start is ready and the player stands in it.
bool load_step(Game& game, double now);
// One frame after loading: input by state, streaming and the autosave.
void play_frame(Game& game, GameInput& input);
[[nodiscard]] GameScreen screen_of(Game const& game);
[[nodiscard]] glm::vec3 eye_of(Player const& player);
[[nodiscard]] glm::vec3 look_direction(Player const& player);
void show_status(Game& game, std::string text, double now);
// Sets the fog renderer's availability and the ten-second start-up notice about it and the resource pack.
void start_sky_and_notice(Game& game, bool fog_available, std::size_t pack_textures_loaded, double now);

} // namespace orvane::tarrow
