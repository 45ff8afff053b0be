/*
 * Loads a device's project database into its store, checks the project password and keeps one view
 * object per serial number. updateDevice() runs the whole path: needUpdate() decides on a reload,
 * the store reads the file, verify() asks for the password, and after that the view object is
 * built or refreshed. An up/download or PLC-download request marked beforehand changes which
 * password is asked and ends the call in a signal instead of an object. Devices that passed with a
 * remembered password are listed until sign-out, so they aren't asked again.
 */
#include "project/deviceobjectmanager.h"

#include "core/ostrelconfiguremanager.h"
#include "devices/variablemonitor.h"
#include "project/objects/persistentobject.h"
#include "project/objects/pomanager.h"
#include "project/operators/projectoperator.h"
#include "project/objects/projectpo.h"
#include "project/view/projectvo.h"
#include "project/operators/tableoperators.h"
#include "project/view/hmiuserpasswordvo.h"
#include "project/view/remoteoptionvo.h"
#include "widgets/kit/inputdialog.h"
#include "widgets/kit/messagebox.h"
#include "platform/passwordstore.h"
#include "signin/usermanager.h"


#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDebug>
#include <QHash>
#include <QSet>
#include <QPointer>
#include <QSettings>

#include <memory>

namespace {

// Each name is a settings key and also the last part of the keyring entry, so a changed name loses
// the passwords remembered under the old one.
const QString kYunPassword = QStringLiteral("YunPassword");
const QString kUpdownPassword = QStringLiteral("UpdownPassword");

QString tr(const char *text)
{
    return QCoreApplication::translate("DeviceObjectManager", text);
}

// The keyring entry of a remembered project password: the settings key it
// stands for ("User/<user>/<sn>/<key>").
QString secretKey(const QString &sn, const QString &key)
{
    // The three-argument arg() fills all markers in one pass, so a percent sequence inside a user
    // name isn't taken for a marker.
    return QStringLiteral("User/%1/%2/%3")
        .arg(ApplicationConfigManager::instance()->userName(), sn, key);
}

QVariant readSetting(const QString &sn, const QString &key)
{
    // The group is state of the shared settings manager. Each of these helpers sets it, makes one
    // access and clears it again, so they must not be nested between setGroup() and clearGroup().
    ApplicationConfigManager *settings = ApplicationConfigManager::instance();
    settings->setGroup(sn);
    const QVariant value = settings->getData(key, true);
    settings->clearGroup();
    return value;
}

void writeSetting(const QString &sn, const QString &key, const QVariant &value)
{
    ApplicationConfigManager *settings = ApplicationConfigManager::instance();
    settings->setGroup(sn);
    settings->setData(key, value, true);
    settings->clearGroup();
}

void removeSetting(const QString &sn, const QString &key)
{
    ApplicationConfigManager *settings = ApplicationConfigManager::instance();
    settings->setGroup(sn);
    settings->removeKey(key, true);
    settings->clearGroup();
}

// Keeps the password in the keyring and only a marker in the settings.
// Without a keyring nothing is kept.
bool rememberPassword(const QString &sn, const QString &key, const QString &password)
{
    // The marker is written only after the keyring has taken the password, so a failed write
    // leaves no marker behind.
    if (PasswordStore::write(secretKey(sn, key), password)) {
        writeSetting(sn, key, PasswordStore::marker());
        return true;
    }
    qWarning() << "DeviceObjectManagerPrivate::verify: No keyring for the remembered password, it is not kept";
    // Also drops an older value under this key, which may be a password in the clear.
    removeSetting(sn, key);
    return false;
}

void forgetPassword(const QString &sn, const QString &key)
{
    // The setting has to be read before it is removed: its marker is what tells that a keyring
    // entry exists.
    if (PasswordStore::isProtectedValue(readSetting(sn, key).toString()))
        PasswordStore::remove(secretKey(sn, key));
    removeSetting(sn, key);
}

// The remembered password; a value stored in the clear by an older version
// is used this once and then moved to the keyring (or dropped).
QString rememberedPassword(const QString &sn, const QString &key)
{
    const QString stored = readSetting(sn, key).toString();
    if (stored.isEmpty())
        return QString();
    QString password;
    if (PasswordStore::isProtectedValue(stored)) {
        // A marker whose keyring entry can't be read counts as nothing remembered; the prompt then
        // opens with an empty field.
        if (!PasswordStore::read(secretKey(sn, key), &password))
            return QString();
        return password;
    }
    rememberPassword(sn, key, stored);
    return stored;
}

// True for exactly 32 hex digits, the length of an MD5 digest written as text: 16 bytes with two
// digits each.
bool isDigestForm(const QString &code)
{
    if (code.size() != 32)
        return false;
    for (const QChar c : code) {
        if (!c.isDigit() && !(c >= QLatin1Char('a') && c <= QLatin1Char('f'))
            && !(c >= QLatin1Char('A') && c <= QLatin1Char('F')))
            return false;
    }
    return true;
}

// A stored digest is matched only by the digest of the typed text, so the
// digest itself is no password; any other stored code by the text itself.
bool passwordMatches(const QString &code, const QString &typed)
{
    if (isDigestForm(code)) {
        // For example, typed "abc" gives 900150983cd24fb0d6963f7d28e17f72, which is compared with
        // the stored code. toHex() writes lowercase letters and the comparison is case-sensitive.
        const QString digest = QString::fromLatin1(
            QCryptographicHash::hash(typed.toLatin1(), QCryptographicHash::Md5).toHex());
        return code == digest;
    }
    return code == typed;
}

// Read from version.ini beside the executable; empty when the file or the key is missing.
QString programFolderStartAddress()
{
    const QSettings ini(QCoreApplication::applicationDirPath() + QStringLiteral("/version.ini"),
                        QSettings::IniFormat);
    return ini.value(QStringLiteral("startaddress")).toString();
}

} // namespace

class DeviceObjectManagerPrivate
{
public:
    explicit DeviceObjectManagerPrivate(DeviceObjectManager *owner);
    ~DeviceObjectManagerPrivate();

    // The project check of the device's loaded store: its remote-connection
    // password, or with a pending row request its up/download permission
    // and password. The password prompt runs a modal event loop, as the
    // check asks the user.
    bool verify(const QString &sn);

    bool hasPendingRequest(const QString &sn) const;
    void clearPendingRequests(const QString &sn);

    DeviceObjectManager *q;
    // Filled by updateDevice(). Taking an entry out doesn't delete the object unless
    // removeDevice() is told to.
    QHash<QString, ProjectVO *> deviceObjects;
    // Pending row requests, per serial number.
    QSet<QString> upDownloadMode;
    QSet<QString> plcDownloadMode;
    // Serial numbers for which verify() returns at once, one list per kind of check, because
    // passing one doesn't stand for the other. clearVerifiedDevices() empties both at sign-out.
    QStringList verifiedCloudDevices;
    QStringList verifiedUpdownDevices;
};

DeviceObjectManagerPrivate::DeviceObjectManagerPrivate(DeviceObjectManager *owner)
    : q(owner)
{
}

DeviceObjectManagerPrivate::~DeviceObjectManagerPrivate() = default;

bool DeviceObjectManagerPrivate::hasPendingRequest(const QString &sn) const
{
    return upDownloadMode.contains(sn) || plcDownloadMode.contains(sn);
}

void DeviceObjectManagerPrivate::clearPendingRequests(const QString &sn)
{
    upDownloadMode.remove(sn);
    plcDownloadMode.remove(sn);
}

bool DeviceObjectManagerPrivate::verify(const QString &sn)
{
    // A device whose serial number equals the configured start address passes without a prompt.
    // The dot test keeps a missing, and so empty, start address from matching an empty serial
    // number.
    const QString startAddress = programFolderStartAddress();
    if (startAddress.contains(QLatin1Char('.')) && startAddress == sn)
        return true;

    const bool pending = hasPendingRequest(sn);
    if (pending ? verifiedUpdownDevices.contains(sn) : verifiedCloudDevices.contains(sn))
        return true;

    const bool english = ApplicationConfigManager::instance()
                             ->getData(QStringLiteral("appLanguage"), false, QStringLiteral("chinese"))
                             .toString()
        == QLatin1String("english");

    POManager *store = POManager::instance(sn, true);
    RemoteOptionOperator optionOperator;
    // Owns the view object across the early returns below; option is only a typed pointer to it.
    std::unique_ptr<QObject> optionObject;
    if (!store->getPO(QStringLiteral("RemoteOption"), 1)) {
        qWarning() << "DeviceObjectManager::addDevice: Failed to get a remoteOption object.";
        return false;
    }
    optionObject.reset(optionOperator.createVo(1));
    auto *option = qobject_cast<RemoteOptionVO *>(optionObject.get());
    if (!option) {
        qWarning() << "DeviceObjectManager::addDevice: Failed to get a remoteOption object.";
        return false;
    }

    QString code;
    if (pending) {
        auto *project = qobject_cast<ProjectPO *>(store->getPO(QStringLiteral("Project"), 1));
        if (!project) {
            qWarning() << "verify" << ": Failed to get project vo";
            return false;
        }
        qDebug() << "proJectPO->getDbVersion() " << project->getDbVersion();
        // Projects with an empty database version or 1.0.0 pass before the upload permission and
        // password are looked at. They are listed as passed, so later requests return at the top
        // until the list is cleared.
        if (project->getDbVersion().isEmpty() || project->getDbVersion() == QLatin1String("1.0.0")) {
            if (!verifiedUpdownDevices.contains(sn))
                verifiedUpdownDevices.append(sn);
            return true;
        }
        if (!option->getAllowUpload()) {
            MessageBox::error(english ? QStringLiteral("Device don't allow updown") : tr("该设备不允许上下载"),
                              nullptr, QString());
            return false;
        }
        code = option->getUploadPassword();
    } else {
        code = option->getConnectPassword();
    }
    // An empty code fails the check instead of meaning that no password is needed; updateDevice()
    // then gives up the load.
    if (code.isEmpty()) {
        qWarning() << "DeviceObjectManagerPrivate::verify code.isEmpty";
        return false;
    }

    QString title;
    QString label;
    if (pending) {
        title = english ? QStringLiteral("Check Updownload") : tr("上下载校验");
        label = english ? QStringLiteral("Please Input Password") : tr("请输入上下载密码:");
    } else {
        title = english ? QStringLiteral("Check CloudConfig") : tr("云组态校验");
        label = english ? QStringLiteral("Please Input Password") : tr("请输入组态密码：");
    }
    std::unique_ptr<InputDialog> dialog(
        InputDialog::createTextDialog(nullptr, title, label, QLineEdit::Password, QString()));

    const QString key = pending ? kUpdownPassword : kYunPassword;
    const QString remembered = rememberedPassword(sn, key);
    // The remembered password only fills the field. The user still has to accept the dialog, and
    // the text goes through passwordMatches() like a typed one, so a password changed in the
    // project is noticed.
    if (!remembered.isEmpty()) {
        dialog->setTextValue(remembered);
        dialog->setRememberPasswordChecked(true);
    }
    dialog->setRememberPasswordVisible(true);

    QString typed;
    bool remember = false;
    // One dialog serves every attempt. The loop ends when the password matches or the user
    // cancels, and cancelling fails the check.
    for (;;) {
        if (dialog->exec() != QDialog::Accepted)
            return false;
        typed = dialog->textValue();
        remember = dialog->isRememberPasswordChecked();
        if (passwordMatches(code, typed))
            break;
        MessageBox::error(english ? QStringLiteral("Password uncorrect!") : tr("密码错误！！！"), nullptr, QString());
    }

    // A reference, so the changes below reach the member list that belongs to this kind of check.
    QStringList &verified = pending ? verifiedUpdownDevices : verifiedCloudDevices;
    // With the box ticked the device counts as passed until sign-out, even if no keyring took the
    // password. Without it, both the stored password and the listing go, so the next check asks
    // again.
    if (remember) {
        rememberPassword(sn, key, typed);
        if (!verified.contains(sn))
            verified.append(sn);
    } else {
        forgetPassword(sn, key);
        verified.removeAll(sn);
    }
    return true;
}

namespace {

// Panel-user answers of the live-value monitors go to the device object:
// passwords to its user manager, the status to its screen viewer.
class DeviceObjectPanelUserSink : public PanelUserSink
{
public:
    // The outcome names the first link that is missing: the device isn't loaded, or it is loaded
    // but has no user manager.
    Outcome passwordsReceived(const QString &sn, const QStringList &passwords) override
    {
        ProjectVO *device = DeviceObjectManager::instance()->getDeviceObject(sn);
        if (!device)
            return NoDevice;
        HmiUserPasswordVO *users = device->getUserManager();
        if (!users)
            return NoUserManager;
        users->updatePasswords(passwords);
        return Applied;
    }
    Outcome statusReceived(const QString &sn, const QString &) override
    {
        ProjectVO *device = DeviceObjectManager::instance()->getDeviceObject(sn);
        if (!device)
            return NoDevice;
        return device->getView() ? Applied : NoView;
    }
};

} // namespace

void DeviceObjectManager::installPanelUserSink()
{
    // Static, so the pointer handed to the monitor stays valid after this call. The sink holds no
    // device itself and looks it up by serial number for each answer.
    static DeviceObjectPanelUserSink sink;
    VariableMonitor::setPanelUserSink(&sink);
}

DeviceObjectManager::DeviceObjectManager()
    : QObject(nullptr)
    , d(std::make_unique<DeviceObjectManagerPrivate>(this))
{
    // The next user to sign in must not inherit the checks passed by the one before.
    connect(UserManager::instance(), &UserManager::logouted, this, &DeviceObjectManager::clearVerifiedDevices);
}

DeviceObjectManager::~DeviceObjectManager()
{
}

DeviceObjectManager *DeviceObjectManager::instance()
{
    // Created on first use and never deleted, so the pointer stays good until the process ends.
    static DeviceObjectManager *manager = new DeviceObjectManager;
    return manager;
}

ProjectVO *DeviceObjectManager::getDeviceObject(const QString &sn) const
{
    return d->deviceObjects.value(sn, nullptr);
}

// The mark has to be set before updateDevice() is called for the device. That call takes it away,
// either with the signal it emits or when the load or the check fails.
void DeviceObjectManager::setUpDownloadMode(const QString &sn, bool on)
{
    if (on)
        d->upDownloadMode.insert(sn);
    else
        d->upDownloadMode.remove(sn);
}

bool DeviceObjectManager::isUpDownloadMode(const QString &sn) const
{
    return d->upDownloadMode.contains(sn);
}

void DeviceObjectManager::setPlcDownloadMode(const QString &sn, bool on)
{
    if (on)
        d->plcDownloadMode.insert(sn);
    else
        d->plcDownloadMode.remove(sn);
}

bool DeviceObjectManager::isPlcDownloadMode(const QString &sn) const
{
    return d->plcDownloadMode.contains(sn);
}

void DeviceObjectManager::clearVerifiedDevices()
{
    d->verifiedCloudDevices.clear();
    d->verifiedUpdownDevices.clear();
}

// Clears the passed lists as well as the stored passwords; otherwise verify() would go on
// accepting the device without a prompt until sign-out.
void DeviceObjectManager::forgetProjectPasswords(const QString &sn)
{
    forgetPassword(sn, kYunPassword);
    forgetPassword(sn, kUpdownPassword);
    d->verifiedCloudDevices.removeAll(sn);
    d->verifiedUpdownDevices.removeAll(sn);
}

void DeviceObjectManager::removeDevice(const QString &sn, bool deleteObject)
{
    // Null for an unknown serial number and for an entry holding null alike, so the remove() below
    // clears out the second case.
    ProjectVO *object = d->deviceObjects.value(sn, nullptr);
    if (!object) {
        qWarning() << "DeviceObjectManager::removeDevice: Device is not in the map" << sn;
        d->deviceObjects.remove(sn);
        return;
    }
    d->deviceObjects.remove(sn);
    // The deletion waits for the event loop, so callers further up the stack can still finish with
    // the object.
    if (deleteObject)
        object->deleteLater();
}

// The tests run from cheap to costly. Zero flags mean no update even for a device that isn't
// loaded, while a missing object, or a missing view when project settings are asked for, forces
// one before the store is consulted.
bool DeviceObjectManager::needUpdate(const QString &sn, const QString &path, const int &flags)
{
    if (flags == 0)
        return false;
    ProjectVO *object = d->deviceObjects.value(sn, nullptr);
    if (!object)
        return true;
    if ((flags & UpdateProjectSetting) && !object->getView())
        return true;
    const QString source = path.isEmpty() ? OstrelConfigureManager::instance()->configurationDatabasePath(sn) : path;
    POManager *store = POManager::instance(sn, true);
    if (store->needUpdate(source))
        return true;
    // updateDevice() stamps the object with the store's time as its last step. Different times
    // mean the object wasn't refreshed from what the store holds now.
    return store->getLastModifyTime() != object->getModifyTime();
}

// Null doesn't always mean failure: a call that serves a pending request also returns null after
// emitting its signal. A failed reload leaves the earlier object in the map, where
// getDeviceObject() still finds it.
ProjectVO *DeviceObjectManager::updateDevice(const QString &sn, const QString &path, const int &flags)
{
    const QString source = path.isEmpty() ? OstrelConfigureManager::instance()->configurationDatabasePath(sn) : path;
    if (!needUpdate(sn, source, flags)) {
        qWarning() << "DeviceObjectManager::updateDevice: The device has already in map and no change happens"
                   << sn << source;
        // A pending request goes on even with nothing to reload, since it still needs its check
        // and its signal.
        if (!d->hasPendingRequest(sn))
            return getDeviceObject(sn);
    }

    // Reload. The objects of the project loaded before are kept aside until
    // the new one has passed its check.
    QPointer<POManager> store = POManager::instance(sn, true);
    // Stays empty on a first load or when the source hasn't changed. The isEmpty() tests below
    // then skip the restore, and the store keeps what it has.
    POManager::Contents previous;
    if (store->needUpdate(source) && !store->getDataSource().isEmpty())
        previous = store->takeContents();
    // The store's progress is passed on only during this load; cutting the connection by its
    // handle leaves other listeners alone.
    const QMetaObject::Connection relay = connect(store.data(), &POManager::progress, this, &DeviceObjectManager::progress);
    const bool loaded = store->updatePOMap(source);
    disconnect(relay);
    qDebug() << "DeviceObjectManager::updateDevice : sn path === " << sn << source;
    if (!loaded) {
        qWarning() << "DeviceObjectManager::updateDevice: Failed to load the project database" << sn << source;
        if (!previous.isEmpty())
            store->restoreContents(previous);
        d->clearPendingRequests(sn);
        return nullptr;
    }

    // The password prompt runs an event loop in which the store can be deleted, so the guarded
    // pointer has to be tested before its next use.
    const bool passed = d->verify(sn);
    if (!store) {
        // Signed out while the password dialog was open.
        POManager::deleteContents(previous);
        // With the store gone there is nothing to restore into, so the contents set aside were
        // deleted here and only the request marks are left to clear.
        d->clearPendingRequests(sn);
        return nullptr;
    }
    if (!passed) {
        if (!previous.isEmpty())
            store->restoreContents(previous);
        d->clearPendingRequests(sn);
        return nullptr;
    }
    // The new project is accepted, so the old contents can go; from here on no failure brings them
    // back.
    POManager::deleteContents(previous);

    // remove() tests and takes the mark in one step, before the signal, so a slot that calls
    // updateDevice() again doesn't serve the same request twice. If both marks are set, this one
    // goes first and the PLC download waits for the next call.
    if (d->upDownloadMode.remove(sn)) {
        if (receivers(SIGNAL(upDownloadRequested(QString))) == 0)
            qWarning() << "DeviceObjectManager::updateDevice: Nothing serves the up/download request" << sn;
        emit upDownloadRequested(sn);
        return nullptr;
    }
    if (d->plcDownloadMode.remove(sn)) {
        if (receivers(SIGNAL(plcDownloadRequested(QString))) == 0)
            qWarning() << "DeviceObjectManager::updateDevice: Nothing serves the PLC-download request" << sn;
        emit plcDownloadRequested(sn);
        return nullptr;
    }

    ProjectOperator projectOperator;
    POManager::instance();
    // The operator calls below are given no serial number, so the current key is set before them.
    POManager::setCurrentKey(sn);
    // An object already in the map is refreshed in place, so pointers to it held elsewhere survive
    // a reload.
    ProjectVO *object = d->deviceObjects.value(sn, nullptr);
    if (!object) {
        const QList<QObject *> objects = projectOperator.createVos();
        // A project database must yield exactly one project. With none or with two, whatever was
        // made is deleted and the map stays unchanged.
        if (objects.size() != 1) {
            qWarning() << "DeviceObjectManager::updateDevice: The database file " << source
                       << " not incompatible because it's contains " << objects.size() << "projects";
            qDeleteAll(objects);
            return nullptr;
        }
        object = qobject_cast<ProjectVO *>(objects.first());
        if (!object) {
            qWarning() << "DeviceObjectManager::updateDevice: The deviceObject is empty";
            delete objects.first();
            return nullptr;
        }
        if (d->deviceObjects.contains(sn)) {
            qWarning() << "DeviceObjectManager::updateDevice: The device object " << sn
                       << " already exist, it will replace by new one";
            if (ProjectVO *old = d->deviceObjects.value(sn))
                old->deleteLater();
        }
        d->deviceObjects.insert(sn, object);
    }

    projectOperator.updateVariant(object);
    if (flags & UpdateAddress)
        projectOperator.updateAddress(object);
    if (flags & UpdateProjectSetting) {
        // No disconnect is needed: the operator is local, and its connections end with it.
        connect(&projectOperator, &ProjectOperator::progress, this, &DeviceObjectManager::progress);
        projectOperator.updateProjectSettting(object, object->getId());
    }
    // Stamped last, after every refresh step, because needUpdate() takes equal times as proof that
    // the object is current.
    object->setModifyTime(store->getLastModifyTime());
    return object;
}
