/*
 * Stores points in a vector, overwriting the oldest in place once full; growing or trimming first
 * rotates the oldest back to slot 0.
 */
#include "chart/pointring.h"

#include <algorithm>

namespace {
constexpr int MinCapacity = 64;
} // namespace

void PointRing::append(const QPointF &p, int limit)
{
    if (limit <= 0) {
        m_store.clear();
        m_head = 0;
        return;
    }
    const int n = size();
    if (n < limit) {
        // After the limit is raised, the ring may still be wrapped.
        unwrap();
        if (m_store.size() == m_store.capacity())
            m_store.reserve(
                size_t(n > limit / 2 ? limit : std::min(limit, std::max(MinCapacity, 2 * n))));
        m_store.push_back(p);
    } else if (n > limit) {
        // The bound was lowered: keep the newest limit - 1 and the new point.
        unwrap();
        // With n = 5 and limit = 3, drops 3, keeps 2.
        m_store.erase(m_store.begin(), m_store.begin() + (n - limit + 1));
        m_store.push_back(p);
    } else {
        m_store[size_t(m_head)] = p;
        if (++m_head == n)
            m_head = 0;
    }
}

void PointRing::unwrap()
{
    if (m_head == 0)
        return;
    std::rotate(m_store.begin(), m_store.begin() + m_head, m_store.end());
    m_head = 0;
}
