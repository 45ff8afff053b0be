/*
 * Keeps the panel users by index, remembers which one is current and announces user and level
 * changes. Users become children of the list and are held through guarded pointers, so an unused
 * index or a destroyed user reads as null. The current level is computed from the current user's
 * flags at each query, which is why listeners can read it back when a signal arrives.
 */
#include "project/view/hmiuserpasswordvo.h"

#include "core/propertymanager.h"

#include <QDebug>
#include <QPointer>

HmiUserPasswordSettingVO::HmiUserPasswordSettingVO(QObject *parent)
    : ViewObject(parent)
{
}

HmiUserPasswordSettingVO::HmiUserPasswordSettingVO(const HmiUserPasswordSettingVO &other)
    : ViewObject(nullptr)
{
    PropertyManager::copyProperties(this, &other);
}

HmiUserPasswordSettingVO &HmiUserPasswordSettingVO::operator=(const HmiUserPasswordSettingVO &other)
{
    if (this != &other)
        PropertyManager::copyProperties(this, &other);
    return *this;
}

HmiUserPasswordSettingVO::~HmiUserPasswordSettingVO() = default;

ViewObject *HmiUserPasswordSettingVO::create()
{
    return new HmiUserPasswordSettingVO;
}

QString HmiUserPasswordSettingVO::tableName() const
{
    return QStringLiteral("HmiUserPasswordSetting");
}

// Level2 and Level4 set give 2 | 8 = 10.
unsigned int HmiUserPasswordSettingVO::level() const
{
    unsigned int bits = 0;
    for (int i = 0; i < 8; ++i) {
        if (m_Level[i])
            bits |= 1u << i;
    }
    return bits;
}

class HmiUserPasswordVOPrivate
{
public:
    // The position is the user index, so gaps stay in the list as null entries.
    QList<QPointer<HmiUser>> users;
    QPointer<HmiUser> current;
};

HmiUserPasswordVO::HmiUserPasswordVO(QObject *parent)
    : ViewObject(parent)
    , d(std::make_unique<HmiUserPasswordVOPrivate>())
{
}

// Creates a private part of its own, as a unique_ptr cannot be shared with the source object.
HmiUserPasswordVO::HmiUserPasswordVO(const HmiUserPasswordVO &other)
    : ViewObject(nullptr)
    , d(std::make_unique<HmiUserPasswordVOPrivate>())
{
    PropertyManager::copyProperties(this, &other);
}

HmiUserPasswordVO &HmiUserPasswordVO::operator=(const HmiUserPasswordVO &other)
{
    if (this != &other)
        PropertyManager::copyProperties(this, &other);
    return *this;
}

// Defined here because unique_ptr needs the complete private class to delete it.
HmiUserPasswordVO::~HmiUserPasswordVO() = default;

ViewObject *HmiUserPasswordVO::create()
{
    return new HmiUserPasswordVO;
}

QString HmiUserPasswordVO::tableName() const
{
    return QStringLiteral("HmiUserPassword");
}

QList<HmiUser *> HmiUserPasswordVO::getUsers() const
{
    QList<HmiUser *> users;
    // Null entries are kept so that positions match the indices; callers have to check for null.
    for (const QPointer<HmiUser> &user : d->users)
        users.append(user.data());
    return users;
}

void HmiUserPasswordVO::setHmiUserPasswordSettingVO(HmiUser *user, int index)
{
    if (index < 0) {
        qWarning() << "HmiUserPasswordVO::setHmiUserPasswordSettingVO: Out of bound";
        return;
    }
    // Fills up with null entries: index 3 on an empty list gives size 4, with 0 to 2 unused.
    while (d->users.size() <= index)
        d->users.append(QPointer<HmiUser>());
    // Setting the same user again must not reach the deletion below.
    if (d->users.at(index) == user)
        return;
    if (HmiUser *old = d->users.at(index))
        old->deleteLater();
    d->users[index] = user;
    if (user)
        user->setParent(this);
}

HmiUser *HmiUserPasswordVO::getHmiUserPasswordSettingVO(int index) const
{
    if (index < 0 || index >= d->users.size()) {
        qWarning() << "HmiUserPasswordVO::getHmiUserPasswordSettingVO: Out of bound";
        return nullptr;
    }
    return d->users.at(index);
}

int HmiUserPasswordVO::userCount() const
{
    return d->users.size();
}

void HmiUserPasswordVO::truncateUsers(int count)
{
    // A negative count is treated as 0 and empties the list.
    while (d->users.size() > qMax(0, count)) {
        QPointer<HmiUser> user = d->users.takeLast();
        // The current user is cleared before its deletion is scheduled, so listeners are told
        // while the object still exists.
        if (user == d->current)
            setCurrentUser(static_cast<HmiUser *>(nullptr));
        if (user)
            user->deleteLater();
    }
}

HmiUser *HmiUserPasswordVO::currentUser() const
{
    return d->current;
}

// Gives -1 without a current user and also when the current user is not in the list.
int HmiUserPasswordVO::currentUserIndex() const
{
    if (!d->current)
        return -1;
    for (int i = 0; i < d->users.size(); ++i) {
        if (d->users.at(i) == d->current)
            return i;
    }
    return -1;
}

unsigned int HmiUserPasswordVO::currentUserLevel() const
{
    return d->current ? d->current->level() : 0u;
}

void HmiUserPasswordVO::setCurrentUser(HmiUser *newUser)
{
    if (d->current == newUser)
        return;
    // Taken before the switch, as the level is read from the current user. Changing between two
    // users with mask 5 emits currentUserChanged but not userLevelChanged.
    const unsigned int oldLevel = currentUserLevel();
    d->current = newUser;
    const unsigned int newUserLevel = currentUserLevel();
    emit currentUserChanged(newUser);
    if (oldLevel != newUserLevel) {
        qDebug() << " emit this->userLevelChanged (newUserLevel);";
        emit userLevelChanged(int(newUserLevel));
    }
}

void HmiUserPasswordVO::setCurrentUser(int userIndex)
{
    // -1 means no user. The pointer is cleared before the signals, so a listener that asks for the
    // level gets 0.
    if (userIndex == -1) {
        d->current = nullptr;
        emit userLevelChanged(-1);
        emit userLevelAddrSetValue(QStringLiteral("0"));
        return;
    }
    if (userIndex >= 0 && userIndex < d->users.size()) {
        setCurrentUser(d->users.at(userIndex).data());
    } else {
        qWarning() << "HmiUserPasswordVO::setCurrentUser: User index out of bound" << userIndex;
    }
    // Sends the index plus one, so index 2 gives "3" and "0" stays reserved for no user.
    emit userLevelAddrSetValue(QString::number(userIndex + 1));
}

void HmiUserPasswordVO::updatePasswords(const QStringList &passwords)
{
    // Matches by position and stops at the shorter list; a null entry uses up its password without
    // effect.
    for (int i = 0; i < passwords.size() && i < d->users.size(); ++i) {
        if (HmiUser *user = d->users.at(i))
            user->setPassword(passwords.at(i));
    }
}
