#include "conditions.h"

Conditions::Conditions() = default;

void Conditions::load(const QString &name)
{
    fileName = name;
}

void Conditions::loadDefault()
{
    load(QString::fromLatin1(DefaultFile));
}

QString Conditions::value(const QString &key) const
{
    return entries.value(key.simplified());
}

void Conditions::setValue(const QString &key, const QString &value)
{
    entries[key.simplified()] = value.simplified();
}

bool Conditions::writeAll()
{
    return false;
}

void Conditions::appendEntry(const QString &, const QString &) {}
