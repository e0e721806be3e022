#pragma once

#include <QObject>

// Placeholder of the program step row; the program unit replaces it.
class aLine : public QObject
{
    Q_OBJECT
};
