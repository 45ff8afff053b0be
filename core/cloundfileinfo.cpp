/*
 * Converts a file record between its members and three outside forms: the encoded name, the cloud
 * path and a file on disk. encodeName and decodeName go through the same JSON keys, and
 * setCloudPath splits what cloudPath joins. An empty file id marks the record as local, which
 * changes what cloudPath returns.
 */
#include "core/cloundfileinfo.h"

#include "core/jsonparser.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

CloundFileInfo::CloundFileInfo(QObject *parent)
    : DataObject(parent)
{
}

// The copy starts without a parent, whatever parent the other record has.
CloundFileInfo::CloundFileInfo(const CloundFileInfo &other)
    : DataObject(nullptr)
{
    PropertyManager::copyProperties(this, &other);
}

CloundFileInfo &CloundFileInfo::operator=(const CloundFileInfo &other)
{
    DataObject::operator=(other);
    return *this;
}

QString CloundFileInfo::tableName() const
{
    return QStringLiteral("CloundFileInfo");
}

QString CloundFileInfo::encodeName(bool base64) const
{
    QJsonObject json;
    json.insert(QStringLiteral("type"), m_type);
    json.insert(QStringLiteral("path"), m_path);
    json.insert(QStringLiteral("fileName"), m_fileName);
    json.insert(QStringLiteral("fileSize"), m_fileSize);
    json.insert(QStringLiteral("fileDescription"), m_fileDescription);
    const QByteArray text = QJsonDocument(json).toJson();
    if (!base64)
        return QString::fromUtf8(text);
    return QString::fromLatin1(text.toBase64(QByteArray::Base64UrlEncoding));
}

void CloundFileInfo::decodeName(const QString &text, bool base64)
{
    QByteArray bytes = text.toUtf8();
    if (base64)
        bytes = QByteArray::fromBase64(bytes, QByteArray::Base64UrlEncoding);
    const QJsonDocument document = QJsonDocument::fromJson(bytes);
    // Base64 decoding skips characters it does not know instead of failing, so damaged text is
    // caught here, before the record is touched.
    if (!document.isObject())
        return;
    JsonParser::toObject(document.object(), this);
}

QString CloundFileInfo::cloudPath() const
{
    if (m_fileId.isEmpty())
        return m_path;
    // No slash is added for an empty path, so setCloudPath reads the result back as a type alone.
    if (m_path.isEmpty())
        return m_type;
    return m_type + QLatin1Char('/') + m_path;
}

void CloundFileInfo::setCloudPath(const QString &cloudPath)
{
    // Only the first slash divides: "project/a/b" gives type "project" and path "a/b", while
    // "project" alone clears the path.
    const int slash = cloudPath.indexOf(QLatin1Char('/'));
    if (slash < 0) {
        m_type = cloudPath;
        m_path.clear();
    } else {
        m_type = cloudPath.left(slash);
        m_path = cloudPath.mid(slash + 1);
    }
}

void CloundFileInfo::fromLocalFile(const QString &filePath)
{
    const QFileInfo info(filePath);
    // A folder or a missing file leaves the record as it was.
    if (!info.exists() || !info.isFile()) {
        qWarning().noquote() << "CloundFileInfo::fromLocalFile: " + filePath + " is not a file";
        return;
    }
    // Not every file system records a creation time; the last modification then takes its place.
    QDateTime created = info.birthTime();
    if (!created.isValid())
        created = info.lastModified();
    m_createTime = uint(created.toSecsSinceEpoch());
    m_fileSize = info.size();
    m_fileName = info.fileName();
    m_path = info.path();
    m_localSourceFile = filePath;
}
