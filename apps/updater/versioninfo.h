#pragma once

#include <QObject>
#include <QString>

namespace Updater {

// One version record: the remote version file on the update server and the
// installed application's local version file each hold one.
//
// packageSize and packageSha256 describe the update package; both are
// optional (0 and empty when the file does not carry them).
class VersionInfo : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString version MEMBER m_version)
    Q_PROPERTY(QString updaterAbstract MEMBER m_updaterAbstract)
    Q_PROPERTY(qint64 packageSize MEMBER m_packageSize)
    Q_PROPERTY(QString packageSha256 MEMBER m_packageSha256)

public:
    explicit VersionInfo(QObject *parent = nullptr);
    ~VersionInfo() override;

    QString version() const { return m_version; }
    QString updaterAbstract() const { return m_updaterAbstract; }
    qint64 packageSize() const { return m_packageSize; }
    QString packageSha256() const { return m_packageSha256; }

private:
    QString m_version;
    QString m_updaterAbstract;
    qint64 m_packageSize = 0;
    QString m_packageSha256;
};

} // namespace Updater
