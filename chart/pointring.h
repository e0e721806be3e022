#pragma once

#include <QPointF>

#include <vector>

// Points in arrival order. Once the bound is reached the storage turns into a ring, so taking
// in a point and dropping the oldest costs the same small constant at any size; below the
// bound the storage grows geometrically, but never beyond the bound.
class PointRing
{
public:
    int size() const { return int(m_store.size()); }
    bool isEmpty() const { return m_store.empty(); }
    // Index 0 is the oldest point.
    const QPointF &at(int i) const { return m_store[slot(i)]; }
    const QPointF &operator[](int i) const { return at(i); }
    const QPointF &first() const { return at(0); }
    const QPointF &last() const { return at(size() - 1); }

    // Appends p, then drops the oldest points until at most limit remain.
    void append(const QPointF &p, int limit);

    // Points i, i + 1, ... lie one after the other in memory for run points from the result.
    const QPointF *contiguous(int i, int *run) const
    {
        const int s = slot(i);
        *run = (s >= m_head ? size() : m_head) - s;
        return m_store.data() + s;
    }

    // Points the storage has room for.
    int capacity() const { return int(m_store.capacity()); }

private:
    int slot(int i) const
    {
        const int s = m_head + i;
        return s < size() ? s : s - size();
    }
    void unwrap();

    std::vector<QPointF> m_store;
    // Where the oldest point lies; not 0 only while the storage is a full ring.
    int m_head = 0;
};
