// What a Database holds: the connection and its lock.
#pragma once

#include "session.hpp"

#include <orvane/db/database.hpp>

namespace orvane::db {

struct Database::Connection : SharedConnection {
    using SharedConnection::SharedConnection;
};

} // namespace orvane::db
