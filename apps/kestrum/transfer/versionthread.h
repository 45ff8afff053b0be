#pragma once

#include "vlthread.h"

class VersionThread : public VLThread
{
    Q_OBJECT
public:
    VersionThread();
    ~VersionThread() override;

signals:
    void sendVerInfo(const QString &model, const QString &system, const QString &gui, const QString &boot);
    void sendVersionMismatch();
    void enableOthers(int kind, bool enabled);

protected:
    void transfer() override;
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
