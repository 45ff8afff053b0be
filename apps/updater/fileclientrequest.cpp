/*
 * Receives a reply into a file and hashes it on the way. The base request drives the device hooks:
 * opening resets the hash, each block is written and then hashed, and finishing or discarding
 * depends on the kind of file. Either a QSaveFile (named target) or a QTemporaryFile (empty name)
 * is in use, never both. After a successful reply the caller can compare sha256() and then call
 * commit() or discard() for a named target.
 */
#include "apps/updater/fileclientrequest.h"

#include "apps/updater/clientrequest_p.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryFile>

#include <openssl/evp.h>

namespace Updater {

namespace {

// SHA-256 through libcrypto, which uses the processor's SHA instructions.
class Sha256
{
public:
    Sha256() : m_context(EVP_MD_CTX_new()) { reset(); }
    ~Sha256() { EVP_MD_CTX_free(m_context); }
    Sha256(const Sha256 &) = delete;
    Sha256 &operator=(const Sha256 &) = delete;

    void reset() { EVP_DigestInit_ex(m_context, EVP_sha256(), nullptr); }
    void addData(const QByteArray &bytes) { EVP_DigestUpdate(m_context, bytes.constData(), size_t(bytes.size())); }
    // The digest so far; the running sum goes on.
    QByteArray result() const
    {
        // Finalising a context ends it for further updates, so only a copy is finalised. This lets
        // sha256() be called repeatedly, even in the middle of a reply.
        EVP_MD_CTX *copy = EVP_MD_CTX_new();
        EVP_MD_CTX_copy_ex(copy, m_context);
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int length = 0;
        EVP_DigestFinal_ex(copy, digest, &length);
        EVP_MD_CTX_free(copy);
        // Raw bytes, 32 for SHA-256, not hex text.
        return QByteArray(reinterpret_cast<const char *>(digest), int(length));
    }

private:
    EVP_MD_CTX *m_context;
};

} // namespace

class FileClientRequestPrivate : public ClientRequestPrivate
{
public:
    explicit FileClientRequestPrivate(ClientRequest *q)
        : ClientRequestPrivate(q)
    {
    }

    bool openDevice() override
    {
        // Without this a reused request would add the new reply to the sum of the previous one.
        hash.reset();
        if (save) {
            // The temporary file beside the target must be made there, or not at all.
            save->setDirectWriteFallback(false);
            return save->open(QIODevice::WriteOnly);
        }
        return ClientRequestPrivate::openDevice();
    }

    bool writeBlock(const QByteArray &block) override
    {
        if (!ClientRequestPrivate::writeBlock(block))
            return false;
        // Comes after the write, so a block the device refused is not counted in the sum.
        hash.addData(block);
        return true;
    }

    bool finishDevice() override
    {
        // A named target stays open until commit() or discard().
        if (save)
            return !save->isOpen() || (save->flush() && save->error() == QFileDevice::NoError);
        if (temporary && temporary->isOpen()) {
            // The result is taken from flush() because close() returns none, and a write error at
            // this point must still fail the reply.
            const bool flushed = temporary->flush();
            temporary->close();
            return flushed;
        }
        return true;
    }

    void discardDevice() override
    {
        if (save && save->isOpen()) {
            // After cancelWriting(), commit() drops the data instead of renaming it, so an
            // existing target keeps its old content. It also closes the device, which makes a
            // second discard harmless.
            save->cancelWriting();
            save->commit(); // removes the temporary file
        }
        // The name stays empty until the file is first opened, and until then there is nothing to
        // remove.
        if (temporary && !temporary->fileName().isEmpty())
            temporary->remove();
    }

    QFileDevice *file() const
    {
        return save ? static_cast<QFileDevice *>(save) : static_cast<QFileDevice *>(temporary);
    }

    QString targetName;
    QSaveFile *save = nullptr;           // named target
    QTemporaryFile *temporary = nullptr; // no name given
    Sha256 hash;
    QString commitError;
};

// The base takes the private object by reference and keeps it in d, which is what makes the
// downcast in fd() valid. A device exists from construction on, even for an empty name.
FileClientRequest::FileClientRequest(const QString &fileName, QObject *parent)
    : ClientRequest(*new FileClientRequestPrivate(this), parent)
{
    setFileName(fileName);
}

FileClientRequest::~FileClientRequest() = default;

FileClientRequestPrivate *FileClientRequest::fd() const
{
    return static_cast<FileClientRequestPrivate *>(d.get());
}

void FileClientRequest::setFileName(const QString &fileName)
{
    FileClientRequestPrivate *p = fd();
    // Setting the same name again keeps the device and what it has received; a different name
    // drops both. The test of file() matters on the first call, where an empty name would equal
    // the empty targetName and no device would be made.
    if (p->file() && p->targetName == fileName)
        return;
    if (QFileDevice *old = p->file()) {
        p->discardDevice();
        if (p->temporary)
            p->temporary->close(); // a QSaveFile is never closed, only committed or dropped
        old->deleteLater();
    }
    // The old device lives on until the event loop deletes it, so the pointers are cleared now to
    // keep the hooks away from it.
    p->save = nullptr;
    p->temporary = nullptr;
    p->targetName = fileName;
    QFileDevice *device = nullptr;
    if (fileName.isEmpty()) {
        p->temporary = new QTemporaryFile(this);
        device = p->temporary;
    } else {
        p->save = new QSaveFile(fileName, this);
        device = p->save;
    }
    device->setObjectName(fileName);
    setIoDevice(device);
}

QString FileClientRequest::fileName() const
{
    const FileClientRequestPrivate *p = fd();
    if (p->save)
        return p->save->fileName();
    if (p->temporary)
        return p->temporary->fileName();
    return QString();
}

// Creates missing folders first. A named target can be moved only once it is closed and exists
// under its name, and the move fails if path already exists. Afterwards fileName() still gives the
// old name of a named target.
bool FileClientRequest::fileSaveAs(const QString &path)
{
    FileClientRequestPrivate *p = fd();
    QFileDevice *file = p->file();
    if (!file) {
        qWarning() << "FileClientRequest::fileSaveAs: File device is nullptr";
        return false;
    }
    const QString folder = QFileInfo(path).absolutePath();
    if (!ensureDir(folder, true)) {
        qWarning().noquote() << "UpdateProcess::updateAbstractFile: " + tr("目录创建失败") + folder + QStringLiteral("./");
        return false;
    }
    if (p->save) {
        // A named target moves by taking the new name before its commit.
        if (p->save->isOpen() || !QFile::exists(p->save->fileName()))
            return false;
        return QFile::rename(p->save->fileName(), path);
    }
    const bool renamed = p->temporary->rename(path);
    // Otherwise the QTemporaryFile would delete the moved file on its own destruction. After a
    // failed move automatic removal stays on.
    if (renamed)
        p->temporary->setAutoRemove(false);
    return renamed;
}

bool FileClientRequest::ensureDir(const QString &path, bool create)
{
    if (QDir(path).exists())
        return true;
    // Creates missing parent folders too; with create false the method is a pure check.
    return create && QDir().mkpath(path);
}

// Stays readable after commit() or discard(), until the next reply opens the device.
QByteArray FileClientRequest::sha256() const
{
    return fd()->hash.result();
}

bool FileClientRequest::commit()
{
    FileClientRequestPrivate *p = fd();
    p->commitError.clear();
    // Also refuses a temporary file, and a second commit(), since the first one closed the device.
    if (!p->save || !p->save->isOpen()) {
        p->commitError = tr("没有可保存的文件");
        return false;
    }
    if (!p->save->commit()) {
        p->commitError = p->save->errorString();
        return false;
    }
    return true;
}

QString FileClientRequest::commitError() const
{
    return fd()->commitError;
}

void FileClientRequest::discard()
{
    // Shares the hook for failed replies, so it removes a temporary file as well.
    fd()->discardDevice();
}

} // namespace Updater
