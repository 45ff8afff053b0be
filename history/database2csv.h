#pragma once

#include "ostrel_history_export.h"

#include <QObject>
#include <QString>

// Turns a database sent back by a panel into CSV files next to it. One
// object serves one conversion, run once on a worker thread; the outcome is
// the single signalComplete(): 0 done, -1 failed, -2 the database holds none
// of the expected tables. The database is opened through UntrustedDatabase;
// a conversion fails when a table of the names it reads is no ordinary table
// (a view, a virtual table, a generated column, a long default), when reading
// takes more steps than the file's size allows, or when its CSV files would
// hold more than UntrustedDatabase::outputLimit of the file's size. The
// received database is kept on every failure, and no CSV file is left; once
// converted it goes, with any -wal or -shm file beside it (the VL history
// database stays beside its CSV files).
//
// The downloaded file (setFileString) ends in a four-character temporary
// extension; it is first renamed to the path without it (the base path),
// and the CSV files are named after the base path.
class OSTREL_HISTORY_EXPORT DataBase2CSV : public QObject
{
    Q_OBJECT

public:
    explicit DataBase2CSV(QObject *parent = nullptr);
    ~DataBase2CSV() override;

    void setFileString(const QString &path);
    QString fileString() const { return m_filePath; }
    // Seconds since 1970 UTC; the VL history conversion keeps the rows whose
    // time lies in the range when both are nonzero.
    void setHistoryTimeArea(uint start, uint end);
    // The wait before a conversion starts, in ms; negative: the conversion's own.
    void setOpeningWait(int msec) { m_wait = msec; }

signals:
    void signalComplete(int index = 0);

public slots:
    bool saveQXRecipetocsv();
    bool saveQXAlarmtocsv();
    bool saveQXHisdatatocsv();
    int saveVLHisdatatocsv();
    int saveVLAlarmdatatocsv();

private:
    // The shared opening steps: wait, then the download takes the base path.
    // False (with the report already sent) when the rename failed.
    bool takeBasePath(int waitMs, QString *basePath);
    void complete(int code);

    QString m_filePath;
    bool m_timeArea = false;
    uint m_start = 0;
    uint m_end = 0;
    int m_wait = -1;
};
