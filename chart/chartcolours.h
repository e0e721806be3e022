#pragma once

#include <QColor>
#include <QVector>

// The time chart's default curve colours: channel i is drawn in entry i modulo their number.
class ChartColours
{
public:
    static QVector<QColor> curves()
    {
        return {{0, 0, 0},     {255, 0, 0},   {0, 255, 0},   {0, 0, 255},   {230, 230, 0},
                {230, 0, 230}, {0, 230, 230}, {180, 230, 0}, {180, 0, 230}, {0, 180, 230},
                {230, 180, 0}, {230, 0, 180}, {0, 230, 180}};
    }
    static QColor forChannel(int ch)
    {
        const QVector<QColor> table = curves();
        return table.at(((ch % table.size()) + table.size()) % table.size());
    }
};
