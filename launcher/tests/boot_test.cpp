/*
 * Checks the recommended memory figure and the refresh that detects the machine's hardware and
 * Java runtimes. A scripted detector supplies the values, and a successful refresh must put the
 * same pair into the state, the cache file and one event. When either detection fails, the cached
 * pair loaded at build time must stay in place and no event may go out.
 */
#include "file_text.hpp"
#include "bridge/records/events.hpp"
#include "recording_sink.hpp"
#include "state_fixture.hpp"
#include "operations/boot.hpp"
#include "state/system_cache.hpp"

#include <gtest/gtest.h>

using orvane::testing::file_text;
using namespace orvane;
using namespace orvane::launcher;
using orvane::launcher::testing::ListSink;
using orvane::launcher::testing::ScriptedDetector;
using orvane::launcher::testing::StateFixture;

namespace {

using BootTask = StateFixture;

} // namespace

TEST(RecommendedMemory, HalvesWhatTheSystemLeavesWithinBounds)
{
    struct Case {
        std::uint64_t total;
        std::uint32_t recommended;
    };
    // The rows fit half of what remains after 1536 MB, kept between 1024 and 16384. For 8192 that
    // is 6656 / 2 = 3328; for 2048 it is 256, raised to 1024; for 40000 it is 19232, lowered to
    // 16384. Totals of 1000 and 0 lie below the 1536, where a plain unsigned subtraction would
    // wrap round to a huge number.
    for (auto const [total, recommended] : { Case { 8192, 3328 }, Case { 4096, 1280 }, Case { 2048, 1024 },
             Case { 1000, 1024 }, Case { 0, 1024 }, Case { 40000, 16384 } }) {
        SCOPED_TRACE(total);
        EXPECT_EQ(recommended_memory_mb(total), recommended);
    }
}

TEST_F(BootTask, BootRefreshStoresCachesAndAnnouncesTheMachine)
{
    auto const state = build();
    ListSink sink;
    {
        // The inner block destroys the emitter before the sink is read.
        EventEmitter events(sink);
        emit_system_details(*state, events);
    }
    ASSERT_EQ(sink.delivered.size(), 1U);
    EXPECT_EQ(sink.delivered[0].target, "system:details");
    auto const details = json::from_json<SystemDetails>(sink.delivered[0].json);
    ASSERT_TRUE(details) << sink.delivered[0].json;
    EXPECT_EQ(details->hardware, m_detector->hardware);
    EXPECT_EQ(details->java, m_detector->java);
    EXPECT_EQ(details->recommended_memory_mb, 3328U);

    EXPECT_EQ(state->hardware.copy(), m_detector->hardware);
    EXPECT_EQ(state->java.copy(), m_detector->java);
    auto const cache = system_cache_load(layout());
    ASSERT_TRUE(cache);
    EXPECT_EQ(cache->hardware, m_detector->hardware);
    EXPECT_EQ(cache->java, m_detector->java);
    EXPECT_TRUE(file_text(system_cache_path(layout())).starts_with("{\n  \"hardware\": {"));
    EXPECT_EQ(m_detector->searched, std::vector { layout().java_dir() });
}

// A refresh that fails halfway must not leave a mixed pair behind: state, cache and front end keep the old one.
TEST_F(BootTask, FailedDetectionChangesNothingAndSaysNothing)
{
    // The cache is planted before build() is called, so the data folders are created first.
    ASSERT_TRUE(core::ensure_data_dirs(layout()));
    auto old_hardware = m_detector->hardware;
    old_hardware.cpu_brand = "Old CPU";
    system_cache_store(layout(), old_hardware, {});
    auto const cached = file_text(system_cache_path(layout()));

    for (auto const failing : { &ScriptedDetector::fail_hardware, &ScriptedDetector::fail_java }) {
        // Both flags are cleared because the detector is shared by the two passes; each pass then
        // fails exactly one detection.
        m_detector->fail_hardware = false;
        m_detector->fail_java = false;
        (*m_detector).*failing = true;
        auto const state = build();
        ListSink sink;
        {
            EventEmitter events(sink);
            emit_system_details(*state, events);
        }
        EXPECT_TRUE(sink.delivered.empty());
        EXPECT_EQ(file_text(system_cache_path(layout())), cached);
        // The detector still holds the newer CPU name, so the old one shows that the state was
        // filled from the cache.
        EXPECT_EQ(state->hardware.copy(), old_hardware);
        EXPECT_EQ(state->java.copy(), std::vector<core::JavaRuntime> {});
    }
}
