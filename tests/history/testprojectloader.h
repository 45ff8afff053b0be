#pragma once

// A project loader for the tests: it puts a builder "remote.dat" into the
// device's project folder and builds the device object, as the program's
// project download does after its transfer.

#include "cloud/businessoperator.h"
#include "core/ostrelconfiguremanager.h"
#include "history/variabletreelistwidget.h"
#include "project/deviceobjectmanager.h"
#include "widgets/kit/inputdialog.h"

#include "tests/support/guitest.h"
#include "tests/support/projectdbbuilder.h"

#include <QDir>
#include <QFileInfo>
#include <QTimer>

#include <memory>

namespace historytest {

class ProjectLoad : public BusinessOperator
{
public:
    ProjectLoad(const QString &sn, int flags, const projectdb::Size &size, bool fails)
        : BusinessOperator(nullptr)
        , m_sn(sn)
        , m_flags(flags)
        , m_size(size)
        , m_fails(fails)
    {
    }

protected:
    bool run() override
    {
        // The download ends on a later turn, as a real transfer does.
        QTimer::singleShot(5, this, [this] {
            if (m_fails) {
                setFailedMessage(QStringLiteral("下载失败"));
                failedAct();
                return;
            }
            const QString path = OstrelConfigureManager::instance()->configurationDatabasePath(m_sn);
            QDir().mkpath(QFileInfo(path).absolutePath());
            if (!QFileInfo::exists(path) && !projectdb::write(path, 11, m_size)) {
                failedAct();
                return;
            }
            if (DeviceObjectManager::instance()->updateDevice(m_sn, QString(), m_flags))
                successAct();
            else
                failedAct();
        });
        return true;
    }

private:
    QString m_sn;
    int m_flags;
    projectdb::Size m_size;
    bool m_fails;
};

// Installs the loader for as long as it lives; counts the loads and answers
// the project-password prompt of each.
struct LoaderScope
{
    explicit LoaderScope(const projectdb::Size &size = projectdb::Size{1, 2, 1, 20, 1, 7}, bool fails = false)
    {
        VariableTreeListWidget::setProjectLoader([this, size, fails](const QString &sn, int flags) -> BusinessOperator * {
            ++loads;
            lastFlags = flags;
            if (!fails)
                answerPassword();
            return new ProjectLoad(sn, flags, size, fails);
        });
    }
    ~LoaderScope() { VariableTreeListWidget::setProjectLoader(VariableTreeListWidget::ProjectLoader()); }

    void answerPassword()
    {
        answers.expect(
            [](QWidget *widget) {
                auto *input = static_cast<InputDialog *>(widget);
                input->setTextValue(QStringLiteral("secret"));
                input->setRememberPasswordChecked(false);
                input->accept();
            },
            [](QWidget *widget) { return qobject_cast<InputDialog *>(widget) != nullptr; });
    }

    TestSupport::ModalAnswerer answers;
    int loads = 0;
    int lastFlags = 0;
};

} // namespace historytest
