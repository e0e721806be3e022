#include "alarm/alarmsettings.h"

#include "base/logging.h"

#include <QSettings>

#include <cmath>

namespace {

// A number of the settings file that is finite and at least minimum (above it where strict);
// NaN when unset; a value that is set but not usable is said in the debug log.
double numberValue(const QSettings &file, const QString &key, double minimum, bool strict)
{
    const QVariant stored = file.value(key);
    if (!stored.isValid())
        return std::numeric_limits<double>::quiet_NaN();
    bool ok = false;
    const double v = stored.toString().toDouble(&ok);
    if (ok && std::isfinite(v) && (strict ? v > minimum : v >= minimum))
        return v;
    qCDebug(lcAlarm) << "Setting" << key << "=" << stored.toString() << "is not usable, ignored";
    return std::numeric_limits<double>::quiet_NaN();
}

bool boolValue(const QSettings &file, const QString &key, bool fallback)
{
    const QVariant stored = file.value(key);
    if (!stored.isValid())
        return fallback;
    const QString text = stored.toString().trimmed().toLower();
    if (text == QLatin1String("true") || text == QLatin1String("1") ||
        text == QLatin1String("on") || text == QLatin1String("yes"))
        return true;
    if (text == QLatin1String("false") || text == QLatin1String("0") ||
        text == QLatin1String("off") || text == QLatin1String("no"))
        return false;
    qCDebug(lcAlarm) << "Setting" << key << "=" << stored.toString() << "is not usable, ignored";
    return fallback;
}

} // namespace

bool AlarmSettings::deviationOn(int ch) const
{
    return ch >= 0 && ch < deviationBand.size() && ch < deviationSeconds.size() &&
           std::isfinite(deviationBand[ch]) && std::isfinite(deviationSeconds[ch]);
}

AlarmSettings AlarmSettings::fromSettings(const QSettings &file)
{
    AlarmSettings s;
    for (int ch = 0; ch < Channels; ++ch) {
        const QString group = QStringLiteral("channel%1/").arg(ch + 1);
        s.deviationBand[ch] = numberValue(file, group + QStringLiteral("deviationBand"), 0, true);
        s.deviationSeconds[ch] =
            numberValue(file, group + QStringLiteral("deviationSeconds"), 0, false);
    }
    s.sound = boolValue(file, QStringLiteral("alarm/sound"), s.sound);
    s.pauseProgram = boolValue(file, QStringLiteral("alarm/pauseProgram"), s.pauseProgram);
    return s;
}
