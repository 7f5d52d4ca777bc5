/*
 * Keeps tokens in a map in memory and writes nothing to disk. Each call holds the one mutex from
 * start to end, so calls from several threads run one after another.
 */
#include <orvane/auth/token_vault.hpp>

namespace orvane::auth {

Status MemoryTokenVault::save_tokens(StoredTokens tokens)
{
    std::lock_guard const lock(m_mutex);
    // A copy of its own, so the stored tokens keep their account_id when the key is moved.
    auto id = tokens.account_id;
    m_tokens.insert_or_assign(std::move(id), std::move(tokens));
    return {};
}

Result<std::optional<StoredTokens>> MemoryTokenVault::load_tokens(std::string_view account_id)
{
    std::lock_guard const lock(m_mutex);
    if (auto const found = m_tokens.find(account_id); found != m_tokens.end())
        return found->second;
    return std::nullopt;
}

// Deleting an unknown account succeeds.
Status MemoryTokenVault::delete_tokens(std::string_view account_id)
{
    std::lock_guard const lock(m_mutex);
    if (auto const found = m_tokens.find(account_id); found != m_tokens.end())
        m_tokens.erase(found);
    return {};
}

Result<std::vector<std::string>> MemoryTokenVault::list_accounts()
{
    std::lock_guard const lock(m_mutex);
    std::vector<std::string> ids;
    for (auto const& [id, tokens] : m_tokens)
        ids.push_back(id);
    return ids;
}

} // namespace orvane::auth
