#pragma once

// Builder-made projects opened into device objects for the operator tests:
// the program's folders, settings and screens layer, and the project
// password prompt answered.

#include "core/ostrelconfiguremanager.h"
#include "project/deviceobjectmanager.h"
#include "project/objects/persistentobjects.h"
#include "project/objects/pomanager.h"
#include "project/operators/projectoperator.h"
#include "project/view/conditionvos.h"
#include "project/view/projectvo.h"
#include "screen/operators/projectscreens.h"
#include "widgets/kit/inputdialog.h"

#include "tests/signin/signintesthelpers.h"
#include "tests/support/guitest.h"
#include "tests/support/projectdbbuilder.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <functional>
#include <memory>

namespace ProjectTest {

// Once per test program: folders, settings, the screens layer's hooks.
inline void setUp(const QString &user)
{
    signintest::isolate();
    OstrelConfigureManager *settings = OstrelConfigureManager::instance();
    settings->setUserName(user);
    settings->setData(QStringLiteral("projectPath"), QDir::current().filePath(QStringLiteral("projects")));
    static ProjectScreens screens;
    ProjectVO::setViewBinder(&screens);
    ProjectOperator::setSettingsStep(&screens);
    AdvanceVO::setInformDelay(5);
}

inline QString databasePath(const QString &sn)
{
    return OstrelConfigureManager::instance()->configurationDatabasePath(sn);
}

inline QString projectFolder(const QString &sn)
{
    return QFileInfo(databasePath(sn)).absolutePath();
}

inline void stamp(const QString &path, int secondsAgo)
{
    QFile file(path);
    file.open(QIODevice::ReadWrite);
    file.setFileTime(QDateTime::currentDateTime().addSecs(-secondsAgo), QFileDevice::FileModificationTime);
}

// Answers every project-password prompt while it lives.
inline std::unique_ptr<TestSupport::ModalAnswerer> answerPassword()
{
    auto answers = std::make_unique<TestSupport::ModalAnswerer>();
    answers->expect(
        [](QWidget *widget) {
            auto *input = static_cast<InputDialog *>(widget);
            input->setTextValue(QStringLiteral("secret"));
            input->setRememberPasswordChecked(false);
            input->accept();
        },
        [](QWidget *widget) { return qobject_cast<InputDialog *>(widget) != nullptr; });
    return answers;
}

// Writes the builder's project for sn (a device not opened before), lets edit change the file, then
// builds the device object with the flags. Null on failure.
inline ProjectVO *openDevice(const QString &sn, const projectdb::Size &size, int flags,
                             const std::function<bool(const QString &)> &edit = {}, quint32 seed = 7)
{
    const QString path = databasePath(sn);
    QDir().mkpath(QFileInfo(path).absolutePath());
    if (!projectdb::write(path, seed, size))
        return nullptr;
    if (edit && !edit(path))
        return nullptr;
    stamp(path, 100);
    const auto answers = answerPassword();
    return DeviceObjectManager::instance()->updateDevice(sn, QString(), flags);
}

// Rebuilds after the file was changed in place; the password is not
// remembered, so every build asks for it.
inline ProjectVO *reopen(const QString &sn, int flags, int secondsAgo = 50)
{
    stamp(databasePath(sn), secondsAgo);
    const auto answers = answerPassword();
    return DeviceObjectManager::instance()->updateDevice(sn, QString(), flags);
}

// The first SceneControl row of that type (row, or null).
inline SceneControlPO *firstControl(const QString &sn, int type)
{
    POManager *store = POManager::instance(sn);
    for (PersistentObject *object : store->getPOList(QStringLiteral("SceneControl"))) {
        auto *row = qobject_cast<SceneControlPO *>(object);
        if (row && row->getType() == type)
            return row;
    }
    return nullptr;
}

} // namespace ProjectTest
