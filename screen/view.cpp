#include "screen/view.h"

#include "core/programfolder.h"
#include "devices/variablemanager.h"
#include "project/objects/persistentobjects.h"
#include "project/objects/pomanager.h"
#include "project/view/hmiuserpasswordvo.h"
#include "project/view/projectvo.h"
#include "screen/abstractitem.h"
#include "screen/operators/itemoperator.h"
#include "screen/operators/sceneoperator.h"
#include "screen/scene.h"

#include <QDebug>
#include <QPointer>
#include <QRandomGenerator>
#include <QResizeEvent>
#include <QScrollBar>
#include <QSettings>
#include <QTime>
#include <QTimer>

class ViewPrivate
{
public:
    explicit ViewPrivate(View *view) : owner(view) {}
    virtual ~ViewPrivate() { delete titleClock; }

    View *owner;
    QPointer<Scene> currentScene;
    QMap<int, QPointer<Scene>> screens;
    QTimer *titleTimer = nullptr;
    QTime *titleClock = nullptr;
    int titleDuration = 2000;
    int previousSceneIndex = -1;
    int language = -1;
    QString userPwdStatus = QStringLiteral("1");
    QPointer<ProjectVO> project;

    // The first number whose entry refers to the scene, or 0.
    int numberOf(const Scene *scene) const
    {
        for (auto it = screens.cbegin(); it != screens.cend(); ++it) {
            if (it.value() && it.value().data() == scene)
                return it.key();
        }
        return 0;
    }

    POManager *store() const
    {
        const QString key = owner->deviceKey();
        return key.isEmpty() ? POManager::instance() : POManager::instance(key);
    }
};

namespace {

QString languageKey(const QString &deviceKey)
{
    return QStringLiteral("/language/%1").arg(deviceKey);
}

bool readInteger(const QString &text, int *value)
{
    bool ok = false;
    *value = text.trimmed().toInt(&ok, 10);
    return ok;
}

} // namespace

View::View(QGraphicsScene *scene, QWidget *parent) : QGraphicsView(parent), d(new ViewPrivate(this))
{
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setCursor(Qt::ArrowCursor);
    if (auto *screen = qobject_cast<Scene *>(scene))
        setCurrentScene(screen, true);
    else if (scene)
        setScene(scene);
}

View::~View()
{
    qDebug() << "View::~View: " << windowTitle();
    int i = 0;
    for (auto it = d->screens.cbegin(); it != d->screens.cend(); ++it) {
        ++i;
        Scene *scene = it.value().data();
        if (!scene)
            continue;
        const int delay = qRound((i + QRandomGenerator::global()->generateDouble()) * 1000);
        QTimer::singleShot(delay, scene, &QObject::deleteLater);
    }
}

QString View::deviceKey() const
{
    const QString title = windowTitle();
    if (!title.isEmpty())
        return title;
    return d->project ? d->project->getDeviceSn() : QString();
}

bool View::addScene(Scene *scene)
{
    if (!scene)
        return false;
    qDebug() << " View::addScene " << scene->getID();
    d->screens.insert(scene->getID(), scene);
    if (d->currentScene)
        return true;
    const auto ini = ProgramFolder::ini(QStringLiteral("version.ini"));
    int language = 0;
    if (readInteger(ini->value(languageKey(deviceKey()), QStringLiteral("0")).toString(), &language) && language >= 0
        && language <= 99)
        d->language = language;
    setCurrentScene(scene, true);
    return true;
}

bool View::removeScene(int number)
{
    return d->screens.remove(number) > 0;
}

bool View::removeScene(Scene *scene)
{
    if (!scene)
        return false;
    for (auto it = d->screens.begin(); it != d->screens.end(); ++it) {
        if (it.value().data() == scene) {
            d->screens.erase(it);
            return true;
        }
    }
    return false;
}

QMap<int, Scene *> View::getScenes() const
{
    QMap<int, Scene *> scenes;
    for (auto it = d->screens.cbegin(); it != d->screens.cend(); ++it)
        scenes.insert(it.key(), it.value().data());
    return scenes;
}

bool View::switchScene(int index, bool resize)
{
    const QString key = deviceKey();
    if (!key.isEmpty())
        POManager::setCurrentKey(key);
    const int number = index + 1;
    if (!d->screens.value(number)) {
        QPointer<View> self(this);
        SceneOperator sceneOperator;
        QPointer<Scene> scene = qobject_cast<Scene *>(sceneOperator.createVo(number));
        const bool filled = scene && sceneOperator.updateVo(scene, number);
        if (!self) {
            delete scene.data();
            return false;
        }
        if (filled && scene && scene->getID() == number) {
            addScene(scene);
        } else if (scene) {
            qWarning() << "View::switchScene: The screen could not be built" << number;
            delete scene.data();
        }
    }
    if (Scene *scene = d->screens.value(number))
        return setCurrentScene(scene, resize);
    return setCurrentScene(d->screens.value(1).data(), resize);
}

bool View::setCurrentScene(Scene *scene, bool resize)
{
    if (scene == d->currentScene.data())
        return true;
    resetTransform();
    setScene(scene);
    if (Scene *old = d->currentScene.data()) {
        disconnect(old, &Scene::drawingModeEnterd, this, &View::enterDrawingMode);
        disconnect(old, &Scene::drawingModeExit, this, &View::exitDrawingMode);
        disconnect(old, &Scene::sizeChanged, this, &View::adjustScale);
        old->releasePresses();
        d->previousSceneIndex = d->numberOf(old) - 1;
    } else {
        d->previousSceneIndex = -1;
    }
    d->currentScene = scene;
    if (!scene)
        return true;
    const int index = d->numberOf(scene) - 1;
    if (resize)
        resizeViewBySceneSize(scene->sceneRect().size());
    else
        adjustScale();
    connect(scene, &Scene::drawingModeEnterd, this, &View::enterDrawingMode, Qt::UniqueConnection);
    connect(scene, &Scene::drawingModeExit, this, &View::exitDrawingMode, Qt::UniqueConnection);
    connect(scene, &Scene::sizeChanged, this, &View::adjustScale, Qt::UniqueConnection);
    emit sceneIdAddrSetValue(QString::number(index));
    emit currentSceneChanged(index);
    ProjectVO *project = d->project.data();
    VariableManager *variables = project ? project->getVariableManager() : nullptr;
    if (!variables)
        return false;
    variables->setPage(index);
    applyLanguage(scene);
    return true;
}

Scene *View::currentScene() const
{
    return d->currentScene.data();
}

int View::previousSceneIndex() const
{
    return d->previousSceneIndex;
}

int View::currentLanguage() const
{
    return d->language;
}

void View::setCurrentLanguage(int language)
{
    if (language == d->language) {
        qDebug() << "View::setCurrentLanguage != " << d->language << language;
        return;
    }
    d->language = language;
    Scene *scene = d->currentScene.data();
    if (!scene)
        return;
    applyLanguage(scene);
    QSettings ini(ProgramFolder::filePath(QStringLiteral("version.ini")), QSettings::IniFormat);
    ini.setValue(languageKey(deviceKey()), language);
    ini.sync();
    if (ini.status() != QSettings::NoError)
        qWarning() << "View::setCurrentLanguage: Failed to write" << ini.fileName();
}

void View::applyLanguage(Scene *scene)
{
    for (AbstractItem *item : scene->abstractItems()) {
        ItemOperator::updateText(item, d->language);
        item->update();
    }
}

ProjectVO *View::getProjectVO() const
{
    return d->project.data();
}

void View::setProjectVO(ProjectVO *projectVo)
{
    d->project = projectVo;
}

QString View::userPwdStatus() const
{
    return d->userPwdStatus;
}

void View::setUserPwdStatus(const QString &status)
{
    d->userPwdStatus = status;
}

void View::enterDrawingMode()
{
    viewport()->setCursor(Qt::CrossCursor);
}

void View::exitDrawingMode()
{
    viewport()->setCursor(Qt::ArrowCursor);
}

void View::adjustScale()
{
    Scene *scene = d->currentScene.data();
    if (!scene)
        return;
    resetTransform();
    const QRectF rect = scene->sceneRect();
    if (rect.width() <= 0 || rect.height() <= 0)
        return;
    const double sx = (width() - 2) / rect.width();
    const double sy = (height() - 2) / rect.height();
    if (sx >= 0.001 && sy >= 0.001)
        scale(sx, sy);
}

void View::resizeViewBySceneSize(QSizeF size)
{
    resize(qRound(size.width() + 2), qRound(size.height() + 2));
}

void View::showChangedUserDialog(QString usernames, bool bnewpwd)
{
    Q_UNUSED(usernames)
    qDebug() << "showChangedUserDialog " << (bnewpwd ? "true" : "false");
    if (!d->project)
        qWarning() << "View::showChangedUserDialog deviceObj is nullptr";
}

void View::showChangedUserDialog(QString usernames)
{
    showChangedUserDialog(usernames, false);
}

void View::showChangedUserDialog()
{
    showChangedUserDialog(QString(), false);
}

void View::wordScreenValueChange(QString value)
{
    qDebug() << "View::wordScreenValueChange enter " << value;
    int code = 0;
    if (!readInteger(value, &code)) {
        qWarning() << "View::wordScreenValueChange: The value is not a bool type" << value;
        return;
    }
    if (code > 256) {
        qWarning() << "View::wordScreenValueChange: screenID > 256 " << value;
        return;
    }
    POManager *store = d->store();
    auto *option = qobject_cast<RemoteOptionPO *>(store->getPO(QStringLiteral("RemoteOption"), 1));
    if (!option) {
        qWarning() << "View::wordScreenValueChange optionPo is a nullptr";
        return;
    }
    const bool autoClear = option->getAutoClear();
    int index = code;
    for (PersistentObject *object : store->getPOList(QStringLiteral("Scene"))) {
        auto *row = qobject_cast<ScenePO *>(object);
        if (row && row->getCode() == code) {
            index = row->getId() - 1;
            break;
        }
    }
    QPointer<View> self(this);
    switchScene(index, false);
    if (self && index > 0 && autoClear)
        emit screenAddrClear(QStringLiteral("65535"));
}

void View::bitScreenValueChange(QString value)
{
    qDebug() << "View::bitScreenValueChange : value = " << value;
    int bit = 0;
    if (!readInteger(value, &bit)) {
        qWarning() << "View::bitScreenValueChange: The value is not a bool type" << value;
        return;
    }
    auto *option = qobject_cast<RemoteOptionPO *>(d->store()->getPO(QStringLiteral("RemoteOption"), 1));
    if (!option) {
        qWarning() << " View::bitScreenValueChange optionPo is a nullptr";
        return;
    }
    const bool autoReset = option->getAutoReset();
    const int sceneIndex = option->getSceneIndex();
    QPointer<View> self(this);
    if ((bit != 0) == (option->getCondition() != 0)) {
        qDebug() << "View::bitScreenValueChange : screenIndex = " << sceneIndex;
        switchScene(sceneIndex - 1, false);
    }
    if (self && autoReset)
        emit screenAddrReset(QStringLiteral("0"));
}

void View::setCurUsrLevelByPlcCtl(QString usrLevel)
{
    int level = 0;
    if (!readInteger(usrLevel, &level)) {
        qWarning() << "View::setCurUserLevelByPlcCtrl QString convert to Int failed !";
        return;
    }
    ProjectVO *project = d->project.data();
    if (!project) {
        qWarning() << "View::setCurUsrLevelByPlcCtl deviceObj is nullptr";
        return;
    }
    HmiUserPasswordVO *users = project->getUserManager();
    if (!users) {
        qWarning() << "View::setCurUsrLevelByPlcCtl userManager is nullptr";
        return;
    }
    auto *row = qobject_cast<HmiUserPasswordPO *>(d->store()->getPO(QStringLiteral("HmiUserPassword"), 1));
    if (!row) {
        qWarning() << "View::setCurUsrLevelByPlcCtl userPasswordPo is a nullptr";
        return;
    }
    int user = 0;
    if (level >= 1 && level <= 8)
        user = row->property(QStringLiteral("User%1").arg(level).toLatin1().constData()).toInt();
    qDebug() << "userManager->setCurrentUser(usrlevel) " << user;
    users->setCurrentUser(user - 1);
}

void View::resizeEvent(QResizeEvent *event)
{
    adjustScale();
    QGraphicsView::resizeEvent(event);
}
