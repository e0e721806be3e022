#pragma once

#include <QString>

// Times of the record in the station's local time zone.
class RecordTime
{
public:
    // ISO 8601 with milliseconds and the zone's offset: 2026-12-18T19:03:04.123+09:00.
    static QString iso(qint64 msecs);
    // The local day, 2026-12-18, that names the day's files.
    static QString day(qint64 msecs);
    // The local time without separators that cannot stand in a folder name: 2026-12-18T190304.
    static QString folderStamp(qint64 msecs);
    // Seconds with milliseconds, 12.345.
    static QString seconds(qint64 msecs);
};
