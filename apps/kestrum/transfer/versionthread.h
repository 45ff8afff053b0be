#pragma once

#include "vlthread.h"

#include <QStringList>

class VersionThread : public VLThread
{
    Q_OBJECT
public:
    VersionThread();
    ~VersionThread() override;

    // Fills modelNames with the model names of "modle.dat".
    void readModelList();
    QStringList modelNames;

signals:
    void sendVerInfo(const QString &model, const QString &system, const QString &gui, const QString &boot);
    void sendVersionMismatch();
    void enableOthers(int kind, bool enabled);

protected:
    void transfer() override;

private:
    // The end steps of a query ended by force.
    void endStopped();
};

class FirmareThread : public VLThread
{
    Q_OBJECT
public:
    FirmareThread();
    ~FirmareThread() override;

    int updateFirmware();

    QString m_firmwarePath;

signals:
    void enableOthers(int kind, bool enabled);

protected:
    void transfer() override;
};
