#pragma once

#include "apps/updater/businessoperator.h"
#include "apps/updater/config.h"

#include <QDir>
#include <QPointer>
#include <QString>

namespace Updater {

class FileClientRequest;

// One update run on the worker thread: reads "updaterConfig.xml" from the
// program folder, fetches the remote version file, compares it with the
// local one and asks (updateProcessRequest) before it downloads the package.
// A downloaded package becomes the program to start only once it is complete
// and verified; otherwise the installed application is started.
class UpdateProcess : public BusinessOperator
{
    Q_OBJECT

public:
    explicit UpdateProcess(QObject *parent = nullptr);
    ~UpdateProcess() override;

    // The folder that holds "updaterConfig.xml" and against which a relative
    // localRoot is taken; the program's own folder unless set.
    void setProgramFolder(const QString &folder);
    QString programFolder() const;

    // The most a package may take whose version file gives no packageSize
    // (kPackageCeiling unless set, 0 for none); such a package fails past it.
    static constexpr qint64 kPackageCeiling = 256LL * 1024 * 1024;
    void setPackageCeiling(qint64 bytes);

    bool readConfig();
    // Starts the package download on the process's thread (from any thread).
    void requestUpdater();
    bool startApplication();
    const Config &config() const;
    QString programPath() const;

    static QString formatSize(quint64 size);

public slots:
    void onReceivedVersionFile();
    void finishAct() override;

signals:
    void updateProcessRequest(const QString &text);

protected:
    void running() override;

private slots:
    void onPackageProgress(qulonglong received, qulonglong total);

private:
    void onVersionFailed();
    void onPackageSuccess();
    void onPackageFailed();
    void failPackage(const QString &reason);
    // Ends and deletes the package request, with whatever it received.
    void dropPackageRequest();
    // Why the downloaded package may not be started; empty when it may.
    QString verifyPackage() const;

    Config m_config;
    QDir m_localRoot;
    QPointer<FileClientRequest> m_packageRequest;
    FileClientRequest *m_versionRequest = nullptr;
    QString m_programPath;
    QString m_programFolder;
    // From the remote version file: 0 and empty when it does not carry them.
    qint64 m_packageSize = 0;
    qint64 m_packageCeiling = kPackageCeiling;
    QByteArray m_packageSha256;
};

} // namespace Updater
