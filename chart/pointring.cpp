#include "pointring.h"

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

QVector<QPointF> PointRing::toVector() const
{
    QVector<QPointF> v;
    v.reserve(size());
    for (int i = 0; i < size(); ++i)
        v.append(at(i));
    return v;
}

bool PointRing::operator==(const QVector<QPointF> &other) const
{
    if (other.size() != size())
        return false;
    for (int i = 0; i < size(); ++i) {
        if (at(i) != other.at(i))
            return false;
    }
    return true;
}

void PointRing::unwrap()
{
    if (head == 0)
        return;
    std::rotate(store.begin(), store.begin() + head, store.end());
    head = 0;
}
