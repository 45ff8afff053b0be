/*
 * Shows one of a device's screens at a time, scaled to the view, and turns PLC values and sign-in
 * requests into a change of screen or user. A word or bit value goes through the remote option to
 * switchScene, which builds a missing screen, stores it with addScene and hands it to
 * setCurrentScene; there the signals are rewired and the page and language passed on. Indexes
 * count from 0 and screen numbers from 1, so index 2 means number 3. Scene building, mouse presses
 * and the dialog can run other code, hence the QPointer checks after them.
 */
#include "screen/view.h"

#include "core/programfolder.h"
#include "devices/variablemanager.h"
#include "project/objects/persistentobjects.h"
#include "project/objects/pomanager.h"
#include "project/view/hmiuserpasswordsettingvo.h"
#include "project/view/hmiuserpasswordvo.h"
#include "project/view/projectvo.h"
#include "screen/abstractitem.h"
#include "screen/operators/itemoperator.h"
#include "screen/operators/sceneoperator.h"
#include "screen/scene.h"
#include "screen/usrlevelloginwidget.h"

#include <QDebug>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QRandomGenerator>
#include <QResizeEvent>
#include <QScrollBar>
#include <QSettings>
#include <QElapsedTimer>
#include <QTimer>

#include <cmath>

class ViewPrivate
{
public:
    explicit ViewPrivate(View *view) : owner(view) {}
    virtual ~ViewPrivate() { delete titleClock; }

    View *owner;
    QPointer<Scene> currentScene;
    // Keyed by screen number. The QPointer turns null when a scene is deleted elsewhere, so an
    // entry can outlive its scene and readers must test the value, not just the key.
    QMap<int, QPointer<Scene>> screens;
    QTimer *titleTimer = nullptr;
    // Exists only while a title is showing; paintEvent takes null as "no title". It is no QObject
    // and has no parent, so the destructor deletes it, while titleTimer is a child of the view.
    QElapsedTimer *titleClock = nullptr;
    int titleDuration = 2000;
    // Zero-based like the index of switchScene; -1 when no scene was shown before or the old one
    // is no longer in the map.
    int previousSceneIndex = -1;
    int language = -1;
    // While this is "2", a sign-in first asks the panel for its passwords instead of opening the
    // dialog at once.
    QString userPwdStatus = QStringLiteral("1");
    QPointer<ProjectVO> project;
    // A "getupwd" sent by this view and not answered yet.
    bool passwordRequestOutstanding = false;

    // The first number whose entry refers to the scene, or 0.
    int numberOf(const Scene *scene) const
    {
        for (auto it = screens.cbegin(); it != screens.cend(); ++it) {
            if (it.value() && it.value().data() == scene)
                return it.key();
        }
        return 0;
    }

    POManager *store() const { return owner->deviceStore(); }
};

namespace {

// The user-name flags of the last password request sent to a panel.
QString &storedUserNames()
{
    // One value shared by all views of the process. It bridges the gap between sending the request
    // and opening the dialog, and stays until the next request overwrites it.
    static QString names;
    return names;
}

QString languageKey(const QString &deviceKey)
{
    return QStringLiteral("/language/%1").arg(deviceKey);
}

// Accepts decimal text with blanks around it: " 7 " gives 7, while "" and "0x1F" fail. The target
// is written on failure too, with 0, so callers must go by the result.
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
    // A Scene takes the full path with signals and scaling. A plain QGraphicsScene is merely
    // displayed: currentScene() stays null, so adjustScale and the mouse handlers do nothing for
    // it.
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
        // Spreads the deletions out: the first entry goes after 1000 to 2000 ms, the second after
        // 2000 to 3000 ms, and so on. The scene is the timer's context, so a scene deleted earlier
        // cancels its own call.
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

POManager *View::deviceStore() const
{
    const QString key = deviceKey();
    return key.isEmpty() ? POManager::instance() : POManager::instance(key, false);
}

bool View::addScene(Scene *scene)
{
    if (!scene)
        return false;
    qDebug() << " View::addScene " << scene->getID();
    // A scene replaced under its number goes, unless it is the one shown.
    Scene *replaced = d->screens.value(scene->getID()).data();
    if (replaced && replaced != scene && replaced != d->currentScene.data())
        replaced->deleteLater();
    // Must come before setCurrentScene below, which looks the scene's number up in this map; a
    // scene not yet stored would be announced with index -1.
    d->screens.insert(scene->getID(), scene);
    if (d->currentScene)
        return true;
    // Read while no scene is shown, so that setCurrentScene can already apply the language. A
    // missing entry counts as 0; text that is no integer or lies outside 0 to 99 leaves the
    // language as it was.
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
    // The scene operator below is given a screen number but no device, so the current key is set
    // to this view's device first.
    const QString key = deviceKey();
    if (!key.isEmpty())
        POManager::setCurrentKey(key);
    const int number = index + 1;
    if (!d->screens.value(number)) {
        QPointer<View> self(this);
        SceneOperator sceneOperator;
        QPointer<Scene> scene = qobject_cast<Scene *>(sceneOperator.createVo(number));
        const bool filled = scene && sceneOperator.updateVo(scene, number);
        // If the view went away during the build, nothing else holds the new scene, so it is
        // deleted here before any member is touched.
        if (!self) {
            delete scene.data();
            return false;
        }
        // addScene files a scene under its own ID, so a scene whose ID differs from the wanted
        // number would replace another screen's entry. When no scene is shown yet, addScene
        // already shows this one and the setCurrentScene call below returns at once.
        if (filled && scene && scene->getID() == number) {
            addScene(scene);
        } else if (scene) {
            qWarning() << "View::switchScene: The screen could not be built" << number;
            delete scene.data();
        }
    }
    if (Scene *scene = d->screens.value(number))
        return setCurrentScene(scene, resize);
    // Falls back to screen 1 when the wanted one can't be had, but doesn't build it. If screen 1
    // isn't in the map either, null is passed on and the view is left without a scene.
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
        // Taken from the map, not from the scene's ID: screen 3 gives 2, and a scene already
        // removed or replaced gives 0 - 1 = -1.
        d->previousSceneIndex = d->numberOf(old) - 1;
    } else {
        d->previousSceneIndex = -1;
    }
    // Set before the resizing below, because a resize leads through resizeEvent to adjustScale,
    // which reads the current scene and must find the new one.
    d->currentScene = scene;
    if (!scene)
        return true;
    const int index = d->numberOf(scene) - 1;
    // With resize the view follows the scene: 800 by 480 gives a view of 802 by 482, for which
    // adjustScale comes to a factor of 1. Otherwise the scene is scaled to the view as it stands.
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
    // The scene is already shown and announced at this point. Without a project or its variable
    // manager the result is false, and the page and the language are not passed on.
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
    // Without a scene the language is kept in memory but not written to version.ini, and the next
    // addScene may replace it with the saved one.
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

bool View::isPasswordRequestOutstanding() const
{
    return d->passwordRequestOutstanding;
}

// Reading clears the flag, so one request lets one answer through; a second answer finds false
// until another "getupwd" is sent.
bool View::takePasswordRequest()
{
    const bool outstanding = d->passwordRequestOutstanding;
    d->passwordRequestOutstanding = false;
    return outstanding;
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
    // Takes off the 2 pixels that resizeViewBySceneSize adds. A view of 402 by 242 shows an 800 by
    // 480 scene at 0.5 on both axes; the axes are scaled separately, so the proportions may
    // change. Factors below 0.001 leave the transform reset.
    const double sx = (width() - 2) / rect.width();
    const double sy = (height() - 2) / rect.height();
    if (sx >= 0.001 && sy >= 0.001)
        scale(sx, sy);
}

void View::resizeViewBySceneSize(QSizeF size)
{
    // A screen without a size keeps the view as it is.
    if (size.width() <= 0 || size.height() <= 0)
        return;
    resize(qRound(size.width() + 2), qRound(size.height() + 2));
}

void View::showTitle(int msec)
{
    if (!d->titleTimer) {
        d->titleTimer = new QTimer(this);
        connect(d->titleTimer, &QTimer::timeout, this, &View::checkActive);
    }
    d->titleDuration = msec;
    if (!d->titleClock)
        d->titleClock = new QElapsedTimer;
    // The clock measures how long the title has been up, and the 100 ms timer merely drives the
    // repaints that fade it. A call while a title is showing restarts both with the new duration.
    d->titleClock->start();
    d->titleTimer->start(100);
    viewport()->update();
}

void View::showTitle()
{
    showTitle(3500);
}

void View::activeView()
{
    // Called through a signal, this shows the title only if the sender is a widget that contains
    // this view, so one signal can be wired to several views. A direct call has no sender and
    // shows it.
    if (QObject *origin = sender()) {
        auto *widget = qobject_cast<QWidget *>(origin);
        if (!widget || !widget->isAncestorOf(this))
            return;
    }
    showTitle(3500);
}

void View::checkActive()
{
    if (d->titleClock && d->titleClock->elapsed() >= d->titleDuration) {
        delete d->titleClock;
        d->titleClock = nullptr;
        if (d->titleTimer)
            d->titleTimer->stop();
    }
    // Needed on the last tick too: with the clock gone, this repaint wipes the title away.
    viewport()->update();
}

void View::paintEvent(QPaintEvent *event)
{
    // The scene is painted first so that the title lies on top of it.
    QGraphicsView::paintEvent(event);
    const QString title = windowTitle();
    if (title.isEmpty() || !d->titleClock || d->titleDuration <= 0)
        return;
    const int elapsed = d->titleClock->elapsed();
    if (elapsed > d->titleDuration)
        return;
    // The part of the time still left, from 1 down to 0. Its square root keeps the title strong
    // for longer: at 2625 of 3500 ms f is 0.25, the root 0.5 and alpha 128.
    const double f = double(d->titleDuration - elapsed) / d->titleDuration;
    const int alpha = qRound(std::sqrt(f) * 255);
    QPainter painter(viewport());
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor(140, 211, 239, alpha));
    painter.setPen(QColor(25, 30, 40, alpha));
    QFont font;
    font.setPixelSize(16);
    painter.setFont(font);
    const QRect text = QFontMetrics(font).boundingRect(title);
    const QRect box(9, 9, text.width() + 33, text.height() + 6);
    painter.drawRect(box);
    painter.drawText(box, Qt::AlignCenter, title);
}

void View::mousePressEvent(QMouseEvent *event)
{
    Scene *scene = d->currentScene.data();
    if (!scene)
        return;
    if (scene->getMode() != Scene::Editing) {
        setDragMode(QGraphicsView::NoDrag);
        QGraphicsView::mousePressEvent(event);
        return;
    }
    setDragMode((event->buttons() & Qt::LeftButton) ? QGraphicsView::RubberBandDrag : QGraphicsView::NoDrag);
    // Position and guard are taken before the base call, since handling the press may delete the
    // view.
    const QPoint at = event->pos();
    QPointer<View> self(this);
    QGraphicsView::mousePressEvent(event);
    if (self && itemAt(at))
        viewport()->update();
}

void View::mouseMoveEvent(QMouseEvent *event)
{
    Scene *scene = d->currentScene.data();
    if (!scene)
        return;
    if (scene->getMode() == Scene::Editing && !itemAt(event->pos()))
        viewport()->setCursor(Qt::ArrowCursor);
    QGraphicsView::mouseMoveEvent(event);
}

// Runs in one pass or two. With status "2" and bnewpwd false it just sends the request, keeps the
// user flags and returns; ViewPanelUserSink calls again with bnewpwd true once the answer is
// applied, and the kept flags are used. With another status the dialog opens at once.
void View::showChangedUserDialog(QString usernames, bool bnewpwd)
{
    qDebug() << "showChangedUserDialog " << (bnewpwd ? "true" : "false");
    ProjectVO *project = d->project.data();
    if (!project) {
        qWarning() << "View::showChangedUserDialog deviceObj is nullptr";
        return;
    }
    if (d->userPwdStatus == QLatin1String("2") && !bnewpwd) {
        VariableManager *variables = project->getVariableManager();
        if (!variables)
            return;
        variables->tunnelWrite(QByteArrayLiteral("{\"action\":\"getupwd\"}"));
        qDebug() << "showChangedUserDialog tunnelWrite ";
        storedUserNames() = usernames;
        d->passwordRequestOutstanding = true;
        return;
    }
    QPointer<HmiUserPasswordVO> users = project->getUserManager();
    if (!users) {
        qWarning() << "View::showChangedUserDialog userManager is nullptr";
        return;
    }
    if (bnewpwd)
        usernames = storedUserNames();
    // One flag per user in list order, joined by "+": "1+0+1" offers the first and third user.
    // Users beyond the last flag are not offered, and an empty text stands for eight set flags.
    if (usernames.isEmpty())
        usernames = QStringLiteral("1+1+1+1+1+1+1+1");
    QStringList flags = usernames.split(QLatin1Char('+'));
    auto *row = qobject_cast<HmiUserPasswordPO *>(d->store()->getPO(QStringLiteral("HmiUserPassword"), 1));
    if (!row) {
        qWarning() << "View::showChangedUserDialog: The project has no HmiUserPassword row 1";
        return;
    }
    for (int n = 1; n <= 8; ++n) {
        // The project row can only take users away: a User property of 0 clears the matching flag,
        // while other values leave it as the caller gave it.
        if (row->property(QStringLiteral("User%1").arg(n).toLatin1().constData()).toInt() == 0 && n - 1 < flags.size())
            flags[n - 1] = QStringLiteral("0");
    }
    const QList<HmiUserPasswordSettingVO *> list = users->getUsers();
    QMap<QString, QString> offered;
    for (int i = 0; i < list.size(); ++i) {
        HmiUserPasswordSettingVO *user = list.at(i);
        if (!user || i >= flags.size() || flags.at(i) == QLatin1String("0"))
            continue;
        offered.insert(user->getName(), user->getPassword());
    }
    QPointer<View> self(this);
    QPointer<UsrLevelLoginWidget> dialog = new UsrLevelLoginWidget(nullptr);
    dialog->setHighestPassword(users->getHighest());
    dialog->setUsers(offered);
    const int result = dialog->exec(false, false);
    // The name is read before the dialog is deleted; the dialog may itself have been destroyed
    // while it ran, hence the test.
    const QString chosen = dialog ? dialog->currentUsrName() : QString();
    delete dialog.data();
    // The dialog ran an event loop: the view or its users may be gone.
    if (!self || !users || result != QDialog::Accepted)
        return;
    // Fetched again rather than reusing the list from before the dialog, whose entries may have
    // changed meanwhile. If no user has the chosen name, the index stays at the list's size.
    const QList<HmiUserPasswordSettingVO *> now = users->getUsers();
    int index = now.size();
    for (int i = 0; i < now.size(); ++i) {
        if (now.at(i) && now.at(i)->getName() == chosen) {
            index = i;
            break;
        }
    }
    users->setCurrentUser(index);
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
    // The value is first looked up as a Scene row's code: code 12 on the row with Id 5 gives index
    // 4, thus screen 5. Without such a row the value itself serves as the index.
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
    // Index 0 is not cleared. The 65535 sent here is above 256, so if it comes back as a value,
    // the check above ignores it.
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
    // Both sides are reduced to zero or non-zero, so value 5 matches condition 1. The option holds
    // a screen number, hence the - 1 for switchScene.
    if ((bit != 0) == (option->getCondition() != 0)) {
        qDebug() << "View::bitScreenValueChange : screenIndex = " << sceneIndex;
        switchScene(sceneIndex - 1, false);
    }
    // Sent whether or not the value matched the condition.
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
    // The level picks one of the properties User1 to User8, whose value is a one-based user: if
    // User3 holds 5, level 3 sets user index 4. A level outside 1 to 8, or a property of 0, passes
    // -1.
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
