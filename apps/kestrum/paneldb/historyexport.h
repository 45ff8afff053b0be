#pragma once

#include <QString>

#include <functional>

// Turns an uploaded history-data or history-alarm database into CSV files
// beside it (GBK, "," after every field, LF line ends).
namespace HistoryExport {

struct Progress
{
    std::function<void(int percent)> fileSize;         // 0 after counting, then after every window
    std::function<void(const QString &text)> message;  // just before each fileSize after a window
};

enum UploadType { HistoryData = 0, HistoryAlarm = 3 };

// 0 done; -1 the file cannot be read; -2 not an SQLite file, or a table to
// export has a column computed as it is read (no panel writes one); 2 a CSV file
// cannot be written or a table name would leave the folder; -4 the alarm
// database cannot be opened; -5 no alarm rows; 9 the history database cannot
// be opened.
int convertDatabaseToCsv(const QString &path, int uploadType, const Progress &progress = Progress());
// One file path + "_" + table + ".csv" per table with rows.
int convertHisdataToCsv(const QString &path, const Progress &progress = Progress());
// The table "hisalarm" into path + ".csv".
int convertAlarmsToCsv(const QString &path);

// A field as the CSV holds it: quoted, quotes doubled, when it holds ",", a quote, CR or LF.
QString csvField(const QString &value);

} // namespace HistoryExport
