// Which instances or servers a delete is moving into the backups now. A move across disks takes seconds, and the
// library takes the thing off its list part-way: a second delete meanwhile would find it gone and answer "not
// found" while the page still shows it. With this the second one is refused as what it is.
#pragma once

#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>

namespace orvane::launcher {

class DeletionsUnderWay {
public:
    // Marks one id as being deleted; gives the mark back when destroyed (on any thread).
    class Mark {
    public:
        Mark(Mark&& other) noexcept : m_owner(std::exchange(other.m_owner, nullptr)), m_id(std::move(other.m_id)) { }
        Mark& operator=(Mark&&) = delete;
        ~Mark();

    private:
        friend class DeletionsUnderWay;
        Mark(DeletionsUnderWay& owner, std::string id) : m_owner(&owner), m_id(std::move(id)) { }

        DeletionsUnderWay* m_owner;
        std::string m_id;
    };

    DeletionsUnderWay() = default;
    DeletionsUnderWay(DeletionsUnderWay const&) = delete;
    DeletionsUnderWay& operator=(DeletionsUnderWay const&) = delete;

    // Never waits: empty while a delete of `id` is under way. Any thread.
    [[nodiscard]] std::optional<Mark> try_begin(std::string_view id);

private:
    std::mutex m_mutex;
    std::set<std::string, std::less<>> m_ids;
};

} // namespace orvane::launcher
