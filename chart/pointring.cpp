#include "chart/pointring.h"

#include <algorithm>

namespace {
constexpr int MinCapacity = 64;
} // namespace

void PointRing::append(const QPointF &p, int limit)
{
    if (limit <= 0) {
        store.clear();
        head = 0;
        return;
    }
    const int n = size();
    if (n < limit) {
        unwrap();
        if (store.size() == store.capacity())
            store.reserve(
                size_t(n > limit / 2 ? limit : std::min(limit, std::max(MinCapacity, 2 * n))));
        store.push_back(p);
    } else if (n > limit) {
        // The bound was lowered: keep the newest limit - 1 and the new point.
        unwrap();
        store.erase(store.begin(), store.begin() + (n - limit + 1));
        store.push_back(p);
    } else {
        store[size_t(head)] = p;
        if (++head == n)
            head = 0;
    }
}

void PointRing::unwrap()
{
    if (head == 0)
        return;
    std::rotate(store.begin(), store.begin() + head, store.end());
    head = 0;
}
