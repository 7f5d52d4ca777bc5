#include <orvane/tarrow/hud.hpp>

#include <gtest/gtest.h>

namespace orvane::tarrow {
namespace {

TEST(HudBars, HeartsBubblesAndFoodIcons)
{
    std::vector<int> hearts;
    for (int i = 0; i < 10; ++i)
        hearts.push_back(heart_fill(7, i));
    EXPECT_EQ(hearts, (std::vector<int> { 2, 2, 2, 1, 0, 0, 0, 0, 0, 0 }));
    EXPECT_EQ(heart_fill(20, 9), 2);
    EXPECT_EQ(heart_fill(0, 0), 0);

    struct Air {
        float air;
        int bubbles;
    };
    for (auto const c : { Air { 12, 0 }, Air { 11.95F, 0 }, Air { 11.9F, 10 }, Air { 6, 5 }, Air { 0.5F, 1 }, Air { 0, 0 } })
        EXPECT_EQ(air_bubbles(c.air), c.bubbles) << c.air;

    std::vector<int> food;
    for (int k = 0; k < 10; ++k)
        food.push_back(food_icon_level(13, k));
    EXPECT_EQ(food, (std::vector<int> { 2, 2, 2, 2, 2, 2, 1, 0, 0, 0 }));
}

TEST(HudText, CoordinatesRoundHalfToEvenAndKeepNegativeZero)
{
    EXPECT_EQ(position_line({ 8.5F, 40.4F, -3.7F }, 60, false), "x 8  y 40  z -4  |  60 fps");
    EXPECT_EQ(position_line({ 9.5F, 0.2F, -0.3F }, 0, true), "x 10  y 0  z -0  |  0 fps  |  flying");
}

TEST(HudRecipes, ButtonsAreHitInsideTheirEdgesOnly)
{
    // A 1280 x 720 window puts the panel at (256, 182): buttons at x 756..1000, y 266..314, 322..370, 378..426.
    struct Case {
        float x;
        float y;
        std::optional<std::size_t> hit;
    };
    Case const cases[] = {
        { 756, 266, 0 }, { 1000, 314, 0 }, { 755.9F, 280, std::nullopt }, { 1000.1F, 280, std::nullopt },
        { 800, 318, std::nullopt }, // The gap between two buttons.
        { 800, 322, 1 }, { 900, 426, 2 }, { 900, 426.5F, std::nullopt },
    };
    for (auto const& c : cases)
        EXPECT_EQ(hit_recipe_button(c.x, c.y, 1280, 720), c.hit) << c.x << "," << c.y;
    // Centred for any window: the same button sits 260 pixels further left and 60 up in an 800 x 600 one.
    EXPECT_EQ(hit_recipe_button(516, 206, 800, 600), std::optional<std::size_t>(0));
}

} // namespace
} // namespace orvane::tarrow
