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

// The database is opened through UntrustedDatabase. 0 done; -1 the file
// cannot be read; -2 not an SQLite file, or refused (with a warning saying
// why): a table to export is not an ordinary rowid table that stores its cells
// (a view, a virtual or WITHOUT ROWID table, a computed column, a long
// default), its rowid is hidden by columns named rowid, _rowid_ and oid, a
// read fails or takes too long, or the CSV text would pass
// UntrustedDatabase::outputLimit of the file; no CSV file of the conversion
// stays then. 2 a CSV file cannot be written or a table name would leave the
// folder; -4 the alarm database cannot be opened or has no "hisalarm" (no
// CSV file then); -5 no alarm rows (an empty CSV file); 9 the history
// database cannot be opened.
int convertDatabaseToCsv(const QString &path, int uploadType, const Progress &progress = Progress());
// One file path + "_" + table + ".csv" per table with rows.
int convertHisdataToCsv(const QString &path, const Progress &progress = Progress());
// The table "hisalarm" into path + ".csv".
int convertAlarmsToCsv(const QString &path);

// A field as the CSV holds it: quoted, quotes doubled, when it holds ",", a quote, CR or LF.
QString csvField(const QString &value);

} // namespace HistoryExport
