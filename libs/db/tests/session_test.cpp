#include "session.hpp"

#include <gtest/gtest.h>

using namespace orvane;
using namespace orvane::db;

// An operation abandoned by an exception may leave a statement or transaction half-way; every later operation
// must refuse the connection rather than build on that.
TEST(Session, AbandonedHoldPoisonsTheConnection)
{
    sqlite3* handle = nullptr;
    ASSERT_EQ(sqlite3_open(":memory:", &handle), SQLITE_OK);
    SharedConnection connection(handle);
    {
        auto session = connection.lock();
        ASSERT_TRUE(session);
        EXPECT_TRUE(session->execute("CREATE TABLE t (x)"));
    }
    try {
        auto session = connection.lock();
        ASSERT_TRUE(session);
        throw std::runtime_error("abandoned");
    } catch (std::runtime_error const&) {
    }
    auto const after = connection.lock();
    ASSERT_FALSE(after);
    EXPECT_EQ(after.error().message(), "database error: database mutex was poisoned");
}

TEST(Session, BindingChecksTheParameterCount)
{
    sqlite3* handle = nullptr;
    ASSERT_EQ(sqlite3_open(":memory:", &handle), SQLITE_OK);
    SharedConnection connection(handle);
    auto session = connection.lock();
    ASSERT_TRUE(session);
    ASSERT_TRUE(session->execute("CREATE TABLE t (a, b)"));
    auto const too_few = session->execute("INSERT INTO t VALUES (?1, ?2)", 1);
    ASSERT_FALSE(too_few);
    EXPECT_EQ(too_few.error().message(), "database error: the statement takes 2 parameters but 1 were bound");
    EXPECT_FALSE(session->execute("SELECT 1")); // A statement that changes rows must not yield one.
}
