#pragma once

#include "apps/updater/clientrequest.h"

#include <QByteArray>

namespace Updater {

class FileClientRequestPrivate;

// A request that writes its reply into a file it owns.
//
// Without a name the file is a temporary file in the system's temporary
// folder. With a name the reply goes to a temporary file beside it, which
// takes the name only through commit(); a failed reply, discard() or the
// request's end remove it, so nothing partial is ever left under the name.
// The SHA-256 of the written bytes is computed while they are written.
class FileClientRequest : public ClientRequest
{
    Q_OBJECT

public:
    explicit FileClientRequest(const QString &fileName, QObject *parent = nullptr);
    ~FileClientRequest() override;

    void setFileName(const QString &fileName);
    // The target's name; for a temporary file empty until the first bytes arrived.
    QString fileName() const;
    // Moves a received file elsewhere.
    bool fileSaveAs(const QString &path);
    static bool ensureDir(const QString &path, bool create);

    // SHA-256 of the bytes written so far.
    QByteArray sha256() const;
    // After a successful reply: gives the named target the received bytes
    // (flushed, then renamed into place). False with commitError() when that fails.
    bool commit();
    QString commitError() const;
    // Drops the received bytes of a named target.
    void discard();

private:
    FileClientRequestPrivate *fd() const;
};

} // namespace Updater
