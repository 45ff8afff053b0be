#pragma once

#include "ostrel_cloud_export.h"

#include "cloud/clientrequestoperator.h"
#include "core/cloundfileinfo.h"

#include <QHash>
#include <QList>
#include <QString>

// Folder key (CloundFileInfo::cloudPath) to the files in that folder.
using FilesMap = QHash<QString, QList<CloundFileInfo>>;

// Lists the user's cloud files of one kind ("listFile"; an empty kind lists
// all) and reports them by folder.
class OSTREL_CLOUD_EXPORT ListCloundFileOper : public ClientRequestOperator
{
    Q_OBJECT

public:
    explicit ListCloundFileOper(const QString &fileType, QObject *parent = nullptr);
    ~ListCloundFileOper() override;

    QString fileType() const { return m_fileType; }

signals:
    void success(const FilesMap &files);

public slots:
    ClientRequest *createRequest() override;
    // A reply without a readable "list" ends the run as a failure.
    void successAct(const QJsonObject &data) override;

private:
    QString m_fileType;
};
