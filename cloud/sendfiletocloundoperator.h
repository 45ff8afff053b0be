#pragma once

#include "ostrel_cloud_export.h"

#include "cloud/clientrequestoperator.h"

#include <QString>

class CloundFileInfo;

// Uploads one local file into the signed-in user's cloud files ("shareFile"),
// announced under its encoded name.
class OSTREL_CLOUD_EXPORT SendFileToCloundOperator : public ClientRequestOperator
{
    Q_OBJECT

public:
    SendFileToCloundOperator(const QString &fileType, const QString &filePath, const QString &encodedName,
                             QObject *parent = nullptr);
    // Takes the record's type, local source file and Base64 encoded name.
    explicit SendFileToCloundOperator(const CloundFileInfo &info, QObject *parent = nullptr);
    ~SendFileToCloundOperator() override;

    QString fileType() const { return m_fileType; }
    QString filePath() const { return m_filePath; }
    QString encodedName() const { return m_encodedName; }

public slots:
    ClientRequest *createRequest() override;

private:
    QString m_fileType;
    QString m_filePath;
    QString m_encodedName;
};
