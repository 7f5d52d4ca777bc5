// Keeps the operations that change or start one instance from interleaving. Without it a launch could pass its
// checks while a deletion moves the folder away (the game would start in a folder being moved), and an update
// could write instance.json into a folder just moved to the backups and store the deleted row again.
//
// The rule, per instance id:
//   - a deletion holds the claim from its running test until its row is gone;
//   - an update or a duplication holds it for its whole run;
//   - a launch holds it from reading the row until its entry is in the table of running games (it may let go
//     before the game process ends; from then on a deletion sees the game running and refuses).
// Claims never wait: a second claim on the same id is refused at once, and the caller answers "instance_busy".
#pragma once

#include <orvane/minecraft/refusal.hpp>

#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>

namespace orvane::minecraft {

class InstanceClaims {
public:
    // Holding the claim on one id; gives it back when destroyed (on any thread).
    class Claim {
    public:
        Claim(Claim&& other) noexcept
            : m_claims(std::exchange(other.m_claims, nullptr)), m_id(std::move(other.m_id))
        {
        }
        Claim& operator=(Claim&&) = delete;
        ~Claim();

    private:
        friend class InstanceClaims;
        Claim(InstanceClaims& claims, std::string id) : m_claims(&claims), m_id(std::move(id)) { }

        InstanceClaims* m_claims;
        std::string m_id;
    };

    InstanceClaims() = default;
    InstanceClaims(InstanceClaims const&) = delete;
    InstanceClaims& operator=(InstanceClaims const&) = delete;

    // Never waits: empty while another claim on `id` is held. Any thread.
    [[nodiscard]] std::optional<Claim> try_claim(std::string_view id);

private:
    std::mutex m_mutex;
    std::set<std::string, std::less<>> m_held;
};

// What a caller answers when its claim is refused: "instance_busy" "another change to this instance is under way;
// try again in a moment".
[[nodiscard]] Refusal instance_busy();

// What a deletion answers while the instance's game runs, in this process or another: "instance_running" "close the
// game before deleting this instance".
[[nodiscard]] Refusal instance_running();

} // namespace orvane::minecraft
