// A FIFO of posted messages over a vector that keeps its storage: taking from the front moves an
// index, and a drained batch is reused, so a busy queue allocates nothing in its steady state.
#pragma once

#include <platform/user.h>

#include <algorithm>
#include <vector>

namespace plat::user {

class MessageBatch {
public:
    bool empty() const { return m_head == m_items.size(); }

    void push_back(const MSG& msg) { m_items.push_back(msg); }

    // Puts messages, in their order, ahead of all the others.
    void InsertFront(const MSG* first, const MSG* last) {
        m_items.insert(m_items.begin() + static_cast<std::ptrdiff_t>(m_head), first, last);
    }

    void clear() {
        m_items.clear();
        m_head = 0;
    }

    // Moves every message of `from` into this empty batch; `from` keeps this one's storage.
    void TakeOver(MessageBatch& from) {
        clear();
        m_items.swap(from.m_items);
        m_head = from.m_head;
        from.m_head = 0;
    }

    // The first message that `accepts`, removed or left in place.
    template <typename Accepts> bool TakeFirst(MSG* out, Accepts&& accepts, bool remove) {
        auto it = std::find_if(m_items.begin() + static_cast<std::ptrdiff_t>(m_head), m_items.end(),
                               accepts);
        if (it == m_items.end())
            return false;
        *out = *it;
        if (!remove)
            return true;
        if (it == m_items.begin() + static_cast<std::ptrdiff_t>(m_head))
            ++m_head;
        else
            m_items.erase(it);
        if (empty())
            clear();
        return true;
    }

    template <typename Pred> void EraseIf(Pred&& pred) {
        m_items.erase(std::remove_if(m_items.begin() + static_cast<std::ptrdiff_t>(m_head),
                                     m_items.end(), pred),
                      m_items.end());
        if (empty())
            clear();
    }

private:
    std::vector<MSG> m_items;
    size_t m_head = 0;
};

} // namespace plat::user
