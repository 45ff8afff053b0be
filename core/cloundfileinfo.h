#pragma once

#include "ostrel_core_export.h"

#include "core/dataobject.h"

#include <QMetaType>
#include <QString>

// Record of a file kept on the cloud, or of a local file about to be sent there.
// The property "name" is the encoded form of type, path, file name, size and
// description, as the cloud stores it.
class OSTREL_CORE_EXPORT CloundFileInfo : public DataObject
{
    Q_OBJECT
    Q_PROPERTY(uint createTime READ createTime WRITE setCreateTime)
    Q_PROPERTY(QString fileId READ fileId WRITE setFileId)
    Q_PROPERTY(QString name READ name WRITE setName)
    Q_PROPERTY(QString localSourceFile READ localSourceFile WRITE setLocalSourceFile)
    Q_PROPERTY(QString type READ type WRITE setType)
    Q_PROPERTY(QString path READ path WRITE setPath)
    Q_PROPERTY(QString fileName READ fileName WRITE setFileName)
    Q_PROPERTY(qint64 fileSize READ fileSize WRITE setFileSize)
    Q_PROPERTY(QString fileDescription READ fileDescription WRITE setFileDescription)
public:
    explicit CloundFileInfo(QObject *parent = nullptr);
    CloundFileInfo(const CloundFileInfo &other);
    CloundFileInfo &operator=(const CloundFileInfo &other);

    QString tableName() const override;

    uint createTime() const { return m_createTime; }
    void setCreateTime(uint value) { m_createTime = value; }
    QString fileId() const { return m_fileId; }
    void setFileId(const QString &value) { m_fileId = value; }
    QString name() const { return encodeName(true); }
    void setName(const QString &value) { decodeName(value, true); }
    QString localSourceFile() const { return m_localSourceFile; }
    void setLocalSourceFile(const QString &value) { m_localSourceFile = value; }
    QString type() const { return m_type; }
    void setType(const QString &value) { m_type = value; }
    QString path() const { return m_path; }
    void setPath(const QString &value) { m_path = value; }
    QString fileName() const { return m_fileName; }
    void setFileName(const QString &value) { m_fileName = value; }
    qint64 fileSize() const { return m_fileSize; }
    void setFileSize(qint64 value) { m_fileSize = value; }
    QString fileDescription() const { return m_fileDescription; }
    void setFileDescription(const QString &value) { m_fileDescription = value; }

    // JSON of type, path, fileName, fileSize and fileDescription; with base64
    // set, its UTF-8 bytes in URL-safe Base64.
    QString encodeName(bool base64 = true) const;
    // Applies an encoded name to the record; text that is no JSON object changes nothing.
    void decodeName(const QString &text, bool base64 = true);

    // The path below the cloud's file kind: path alone for a local file,
    // else "type" or "type/path".
    QString cloudPath() const;
    void setCloudPath(const QString &cloudPath);

    // Fills time, size, name, folder and source path from an existing file.
    void fromLocalFile(const QString &filePath);
    bool isLocal() const { return m_fileId.isEmpty(); }

private:
    uint m_createTime = 0;
    QString m_fileId;
    QString m_localSourceFile;
    QString m_type;
    QString m_path;
    QString m_fileName;
    qint64 m_fileSize = 0;
    QString m_fileDescription;
};

Q_DECLARE_METATYPE(CloundFileInfo)
