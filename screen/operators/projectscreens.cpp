/*
 * Prepares the viewer side of one device object and can be run again on the same device. It makes
 * a view if the device has none, removes scenes whose rows left the store, fills the scene with
 * the lowest id, connects PLC variables with the view and sets the language last. Existing views
 * and scenes are reused. Filling a scene lets events run, so the view is held in a QPointer and
 * tested again before further use.
 */
#include "screen/operators/projectscreens.h"

#include "core/programfolder.h"
#include "devices/memoryblockvariable.h"
#include "project/objects/persistentobjects.h"
#include "project/objects/pomanager.h"
#include "project/view/hmiuserpasswordvo.h"
#include "screen/operators/sceneoperator.h"
#include "screen/scene.h"
#include "screen/view.h"

#include <QDebug>
#include <QPointer>
#include <QSettings>

ProjectScreens::ProjectScreens() = default;

ProjectScreens::~ProjectScreens() = default;

// Returns the same view as a QObject, or null when there is no view. The device pointer is passed
// on without a check.
QObject *ProjectScreens::bind(View *view, ProjectVO *device)
{
    if (!view)
        return nullptr;
    view->setProjectVO(device);
    return view;
}

// False means a null proVo, or a user level variable on a device without a user manager. A missing
// RemoteOption row, or a view that vanished along the way, still counts as true.
bool ProjectScreens::updateProjectSettting(ProjectVO *proVo, int projectId)
{
    if (!proVo) {
        qWarning() << "ProjectOperator::updateProjectSettting: Attempt to use a null proVo pointer";
        return false;
    }
    // Viewer.
    QPointer<View> view = proVo->getView();
    // A new view and the device are tied together in both directions before anything else needs
    // the view.
    if (!view) {
        view = new View(nullptr, nullptr);
        proVo->setView(view);
        view->setProjectVO(proVo);
    }
    // Qt deletes the view when it is closed, so its lifetime can end while this function runs; the
    // QPointer then turns null.
    view->setAttribute(Qt::WA_DeleteOnClose, true);

    // Screens whose rows left the project.
    POManager *store = POManager::instance();
    const POManager::POMap rows = store->getPOMap(QStringLiteral("Scene"), QStringLiteral("PrjId"), projectId);
    if (!view)
        return true;
    // The loop walks its own copy of the map, so removeScene can change the view's map without
    // upsetting the iterators.
    const QMap<int, Scene *> scenes = view->getScenes();
    for (auto it = scenes.cbegin(); it != scenes.cend(); ++it) {
        // A scene stays only if its row exists and its pointer is set; an entry with a null scene
        // is removed even when the row is there.
        if (rows.contains(it.key()) && it.value())
            continue;
        view->removeScene(it.key());
        if (it.value())
            it.value()->deleteLater();
    }

    // First screen.
    if (!rows.isEmpty()) {
        // Keys are sorted, so with screens 3, 7 and 12 this is 3. The other screens are not built
        // here.
        const int first = rows.firstKey();
        SceneOperator sceneOperator;
        if (Scene *scene = view->getScenes().value(first)) {
            sceneOperator.updateVo(scene, first);
        } else {
            // updateVo processes events, during which the new scene or the view may be deleted.
            // The scene goes to the view only if both survived and the fill succeeded; otherwise
            // it is deleted here, and deleting a null pointer does nothing.
            QPointer<Scene> created = qobject_cast<Scene *>(sceneOperator.createVo(first));
            const bool filled = sceneOperator.updateVo(created, first);
            if (view && created && filled)
                view->addScene(created);
            else
                delete created.data();
        }
        if (!view)
            return true;
    }

    const auto ini = ProgramFolder::ini(QStringLiteral("version.ini"));
    // The language is kept per device serial number. An absent entry reads as 0, which is in
    // range; the row's own language is used only for stored values outside 0 to 99, such as -1 or
    // 100.
    const int stored = ini->value(QStringLiteral("/language/%1").arg(proVo->getDeviceSn()), 0).toInt();
    const bool storedValid = stored >= 0 && stored <= 99;

    // Remote options.
    auto *option = qobject_cast<RemoteOptionPO *>(store->getPO(QStringLiteral("RemoteOption"), 1));
    if (!option) {
        qWarning() << "ProjectOperator::updateProjectSettting: The project has no RemoteOption row 1;"
                      " no PLC screen switching, user level or fallback language";
        if (storedValid)
            view->setCurrentLanguage(stored);
        return true;
    }
    // All options are read out here; the row is not touched after this block.
    const int wordAddr = option->getWordSceneExAddr();
    const int bitAddr = option->getBitSceneExAddr();
    const int permissionAddr = option->getPermissionLevelAddr();
    const int sceneIdAddr = option->getSceneIdAddr();
    const int userLevelAddr = option->getUserLevelAddr();
    const bool autoClear = option->getAutoClear();
    const bool autoReset = option->getAutoReset();
    const int curLanguage = option->getCurLanguage();

    const QMap<int, MemoryBlockVariable *> variables = proVo->variables();
    // These checks only warn. The wiring below skips a variable that is not found.
    if (!variables.contains(wordAddr))
        qWarning() << "ProjectOperator::updateProjectSettting: Attempt to visit a invalid WordScreenExAddr" << wordAddr;
    if (!variables.contains(bitAddr))
        qWarning() << "ProjectOperator::updateProjectSettting: Attempt to visit a invalid BitScreenExAddr" << bitAddr;
    if (!variables.contains(permissionAddr))
        qWarning() << "ProjectOperator::updateProjectSettting: Attempt to visit a invalid permissionLevelAddr"
                   << permissionAddr;

    // Wiring; a rebuild makes no second connection.
    const auto variable = [&variables](int id) { return id != 0 ? variables.value(id) : nullptr; };
    // Selects the QString overload of the signal. UniqueConnection works with member function
    // pointers like these but not with lambdas, so a receiver added here should be a member
    // function too.
    const auto valueChanged = QOverload<const QString &>::of(&MemoryBlockVariable::valueChanged);
    if (MemoryBlockVariable *word = variable(wordAddr))
        QObject::connect(word, valueChanged, view.data(), &View::wordScreenValueChange, Qt::UniqueConnection);
    if (MemoryBlockVariable *bit = variable(bitAddr))
        QObject::connect(bit, valueChanged, view.data(), &View::bitScreenValueChange, Qt::UniqueConnection);
    if (MemoryBlockVariable *permission = variable(permissionAddr))
        QObject::connect(permission, valueChanged, view.data(), &View::setCurUsrLevelByPlcCtl, Qt::UniqueConnection);
    // Runs the other way from the three connections above: the view sends the value and the
    // variable receives it.
    if (MemoryBlockVariable *sceneId = variable(sceneIdAddr))
        QObject::connect(view.data(), &View::sceneIdAddrSetValue, sceneId, &MemoryBlockVariable::requestSetValue,
                         Qt::UniqueConnection);
    if (MemoryBlockVariable *userLevel = variable(userLevelAddr)) {
        HmiUserPasswordVO *users = proVo->getUserManager();
        if (!users) {
            qWarning() << "View::setCurUsrLevelByPlcCtl userManager is nullptr";
            return false;
        }
        QObject::connect(users, &HmiUserPasswordVO::userLevelAddrSetValue, userLevel,
                         &MemoryBlockVariable::requestSetValue, Qt::UniqueConnection);
    }
    // Clear and reset write back to the same variables that drive the screen switch, and are
    // connected only when the option asks for it.
    if (autoClear && variables.contains(wordAddr) && variable(wordAddr))
        QObject::connect(view.data(), &View::screenAddrClear, variable(wordAddr), &MemoryBlockVariable::requestSetValue,
                         Qt::UniqueConnection);
    if (autoReset && variables.contains(bitAddr) && variable(bitAddr))
        QObject::connect(view.data(), &View::screenAddrReset, variable(bitAddr), &MemoryBlockVariable::requestSetValue,
                         Qt::UniqueConnection);

    // Language.
    view->setCurrentLanguage(storedValid ? stored : curLanguage);
    return true;
}
