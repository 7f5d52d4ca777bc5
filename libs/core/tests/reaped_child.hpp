// Ends a child a test started on every path out of the test, a failed assertion's included.
#pragma once

#include <orvane/core/process.hpp>

namespace orvane::testing {

struct ReapedChild {
    core::ChildProcess& child;
    ~ReapedChild()
    {
        (void)child.kill();
        (void)child.wait();
    }
};

} // namespace orvane::testing
