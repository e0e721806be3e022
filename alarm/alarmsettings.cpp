/*
 * Reads the alarm settings into a value object, giving each key a fallback for when it is not set.
 * The fallback for the deviation keys is NaN, which deviationOn() takes as off.
 */
#include "alarm/alarmsettings.h"

#include "core/settingsreader.h"

#include <cmath>

bool AlarmSettings::deviationOn(int ch) const
{
    // The sizes are tested before indexing, since both vectors are public and could be replaced by
    // shorter ones.
    return ch >= 0 && ch < deviationBand.size() && ch < deviationSeconds.size() &&
           std::isfinite(deviationBand[ch]) && std::isfinite(deviationSeconds[ch]);
}

AlarmSettings AlarmSettings::fromSettings(const SettingsReader &file)
{
    AlarmSettings s;
    using Bound = SettingsReader::Bound;
    constexpr double none = std::numeric_limits<double>::quiet_NaN();
    for (int ch = 0; ch < Channels; ++ch) {
        // Channels count from 0 here and from 1 in the file: ch 0 reads channel1/.
        const QString group = QStringLiteral("channel%1/").arg(ch + 1);
        s.deviationBand[ch] =
            file.number(group + QStringLiteral("deviationBand"), none, Bound::Above);
        s.deviationSeconds[ch] =
            file.number(group + QStringLiteral("deviationSeconds"), none, Bound::AtLeast);
    }
    s.noReadingSeconds =
        file.number(QStringLiteral("alarm/noReadingSeconds"), s.noReadingSeconds, Bound::Above);
    s.sound = file.flag(QStringLiteral("alarm/sound"), s.sound);
    s.pauseProgram = file.flag(QStringLiteral("alarm/pauseProgram"), s.pauseProgram);
    return s;
}
