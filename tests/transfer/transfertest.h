#pragma once

// Shared pieces of the file transfer tests: project archives made from the
// project database builder, the settings of a signed-in user, and answers
// to the project check's password dialog.

#include "core/applicationconfigmanager.h"
#include "core/ostrelconfiguremanager.h"
#include "tests/support/guitest.h"
#include "tests/support/projectdbbuilder.h"
#include "tests/transfer/ziptools.h"
#include "widgets/kit/inputdialog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace TransferTest {

// A signed-in user whose project folders lie under root.
inline void signIn(const QString &root, const QString &user = QStringLiteral("tester"))
{
    // The program's settings manager first: it writes its defaults when made.
    OstrelConfigureManager::instance();
    ApplicationConfigManager *config = ApplicationConfigManager::instance();
    config->setUserName(user);
    config->setData(QStringLiteral("projectPath"), root, false);
    config->setOfflineMode(false);
    OstrelConfigureManager::instance()->setApiMode(2);
}

// A project database the device check accepts with the password "secret".
inline bool writeProject(const QString &path, const QString &dbVersion = QStringLiteral("2.0.0"))
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    bool ok = projectdb::write(path, 1, projectdb::Size{1, 1, 2, 2, 1, 0});
    ok = ok && projectdb::setValue(path, QStringLiteral("Project"), 1, QStringLiteral("DbVersion"), dbVersion);
    ok = ok && projectdb::setValue(path, QStringLiteral("RemoteOption"), 1, QStringLiteral("ConnectPassword"), QStringLiteral("secret"));
    ok = ok && projectdb::setValue(path, QStringLiteral("RemoteOption"), 1, QStringLiteral("AllowUpload"), 1);
    ok = ok && projectdb::setValue(path, QStringLiteral("RemoteOption"), 1, QStringLiteral("UploadPassword"), QStringLiteral("updown"));
    return ok;
}

// A project archive: "remote.dat" and a picture.
inline QByteArray projectArchive(const QString &scratchDir, const QString &dbVersion = QStringLiteral("2.0.0"))
{
    const QString db = scratchDir + QStringLiteral("/remote.dat");
    QFile::remove(db);
    if (!writeProject(db, dbVersion))
        return QByteArray();
    QFile f(db);
    f.open(QIODevice::ReadOnly);
    const QByteArray bytes = f.readAll();
    f.close();
    return ZipTools::bytes({{QStringLiteral("remote.dat"), bytes}, {QStringLiteral("pic/logo.png"), QByteArray(500, 'p')}},
                           scratchDir + QStringLiteral("/scratch.zip"));
}

// Answers the next password dialog of the project check.
inline void answerPassword(TestSupport::ModalAnswerer &answers, const QString &password, QStringList *titles = nullptr)
{
    answers.expect(
        [password, titles](QWidget *w) {
            auto *input = qobject_cast<InputDialog *>(w);
            if (titles)
                titles->append(input->windowTitle());
            input->setTextValue(password);
            input->setRememberPasswordChecked(false);
            input->accept();
        },
        [](QWidget *w) { return qobject_cast<InputDialog *>(w) != nullptr; });
}

inline QByteArray readAll(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray("<missing>");
    return f.readAll();
}

} // namespace TransferTest
