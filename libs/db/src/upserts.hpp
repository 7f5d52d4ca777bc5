// Upserts shared by a single-row operation and a transaction that stores several rows under one lock hold.
#pragma once

#include "session.hpp"

#include <orvane/db/instances.hpp>
#include <orvane/db/mods.hpp>

namespace orvane::db {

[[nodiscard]] Status write_instance(Session& session, InstanceRow const& row);
[[nodiscard]] Status write_mod(Session& session, ModRow const& row);

} // namespace orvane::db
