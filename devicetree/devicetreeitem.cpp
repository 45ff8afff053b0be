/*
 * Ties a device record to a row of a tree widget and keeps both in step. setDeviceInfo() is the
 * central way in: it stores the record, lets updateItem() write the row's texts and then emits
 * deviceInfoChanged(), which bound rows follow. In the other direction updateDeviceInfo() takes
 * texts from the row back into the record before it is copied, bound or saved. Code that may
 * change the record goes through record() or getDeviceInfo(), which drop the cached search text;
 * plain reads use deviceInfo().
 */
#include "devicetree/devicetreeitem.h"
#include "devicetree/devicetreeitem_p.h"
#include "devicetree/rowforms.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QDebug>
#include <QLabel>
#include <QTreeWidgetItem>
#include <QWidget>

DeviceTreeItemPrivate::DeviceTreeItemPrivate(DeviceTreeItem *owner) : TreeItemPrivate(owner) {}

DeviceTreeItemPrivate::~DeviceTreeItemPrivate() = default;

DeviceTreeItem::DeviceTreeItem() : DeviceTreeItem(*new DeviceTreeItemPrivate(this)) {}

DeviceTreeItem::DeviceTreeItem(DeviceTreeItemPrivate &dd) : TreeItem(dd) {}

DeviceTreeItem::~DeviceTreeItem() = default;

DeviceTreeItemPrivate *DeviceTreeItem::d_func() const
{
    return static_cast<DeviceTreeItemPrivate *>(TreeItem::d_func());
}

// Hands out a writable reference and therefore treats each call as a change. Do not keep the
// reference: a write made after contains() has rebuilt its cache would leave the search text
// stale.
DeviceInfo &DeviceTreeItem::record() const
{
    DeviceTreeItemPrivate *d = d_func();
    d->searchTextValid = false;
    TreeItem::noteRowsChanged();
    return d->info;
}

bool DeviceTreeItem::inTree() const
{
    QTreeWidgetItem *item = treeWidgetItem();
    return item && item->treeWidget();
}

// Takes the row's texts into the record first, so the caller sees edits made in the tree. The key
// is compared before and after because those texts include the serial number it is made from.
DeviceInfo *DeviceTreeItem::getDeviceInfo()
{
    if (inTree()) {
        const QString before = key();
        updateDeviceInfo();
        if (key() != before)
            noteKeyChanged();
    } else {
        updateDeviceInfo();
    }
    DeviceTreeItemPrivate *d = d_func();
    // Done again although updateDeviceInfo() may have done it: that method can return early, and
    // the caller gets a pointer it may write through.
    d->searchTextValid = false;
    TreeItem::noteRowsChanged();
    return &d->info;
}

const DeviceInfo &DeviceTreeItem::deviceInfo() const
{
    return d_func()->info;
}

bool DeviceTreeItem::isTop() const
{
    return deviceInfo().isTop();
}

bool DeviceTreeItem::isOnline() const
{
    return deviceInfo().isOnline();
}

bool DeviceTreeItem::isBound() const
{
    return deviceInfo().bindStatus() == 1;
}

QString DeviceTreeItem::warningNumber() const
{
    return QString::number(deviceInfo().warningNum());
}

// Makes this row follow another of exactly the same type. Bit 0 of mode selects the device data:
// modes 1 and 3 copy the record and follow later changes, mode 2 leaves it alone.
bool DeviceTreeItem::bind(TreeItem *source, int mode)
{
    if (!source) {
        qWarning() << "DeviceTreeItem::bind: The source can't be nullptr";
        return false;
    }
    auto *device = qobject_cast<DeviceTreeItem *>(source);
    if (!device || source->itemType() != itemType()) {
        qWarning().noquote() << "DeviceTreeItem::bind: The item type " + source->itemType() + "is incompatible with " +
                                    itemType();
        return false;
    }
    if (!TreeItem::bind(source, mode))
        return false;
    if (mode & 1) {
        setDeviceInfo(*device->getDeviceInfo());
        // The unique connection keeps a repeated bind from updating twice. Outside a take-over,
        // two rows bound to each other do not loop, since setDeviceInfo() returns when the record
        // is already equal.
        connect(device, &DeviceTreeItem::deviceInfoChanged, this, &DeviceTreeItem::setDeviceInfo,
                Qt::UniqueConnection);
    }
    return true;
}

QStringList DeviceTreeItem::headerLabels() const
{
    return {};
}

bool DeviceTreeItem::contains(const QString &text, Qt::CaseSensitivity cs) const
{
    const DeviceTreeItemPrivate *d = d_func();
    const DeviceInfo &info = d->info;
    // The cached text joins the fields with line feeds, so a search text holding one could match
    // across a border: "p\nV" would be found in "Pump\nVL01". Such a text is tested against each
    // field alone.
    if (text.contains(QLatin1Char('\n')))
        return info.deviceName().contains(text, cs) || info.deviceSn().contains(text, cs) ||
               info.ipAddress().contains(text, cs);
    // One text for the three fields keeps a keystroke over many rows short.
    if (!d->searchTextValid) {
        d->searchText = info.deviceName() + QLatin1Char('\n') + info.deviceSn() + QLatin1Char('\n') + info.ipAddress();
        d->searchTextValid = true;
    }
    return d->searchText.contains(text, cs);
}

QStringList DeviceTreeItem::sortKeys() const
{
    const DeviceInfo &info = deviceInfo();
    return {info.deviceName(), info.deviceSn()};
}

// The serial number identifies the device; a record without one falls back to its IP address.
QString DeviceTreeItem::key() const
{
    const DeviceInfo &info = deviceInfo();
    return info.deviceSn().isEmpty() ? info.ipAddress() : info.deviceSn();
}

QString DeviceTreeItem::itemType() const
{
    return TreeItem::itemType();
}

void DeviceTreeItem::setParentItem(TreeItem *parent)
{
    TreeItem::setParentItem(parent);
    // Detaching with null keeps the last group name.
    if (parent)
        setGroupName(parent->key());
}

QString DeviceTreeItem::groupName() const
{
    return deviceInfo().groupName();
}

void DeviceTreeItem::setGroupName(const QString &name)
{
    record().setGroupName(name);
}

// Reads the row from the stream, although << usually writes; operator>> below is the writing side.
// The base part comes first in both, and that order must stay the same.
bool DeviceTreeItem::operator<<(QDataStream &stream)
{
    if (!TreeItem::operator<<(stream))
        return false;
    // Reading into a local record leaves the present one untouched if the stream fails.
    DeviceInfo info;
    stream >> info;
    if (stream.status() != QDataStream::Ok)
        return false;
    setDeviceInfo(info);
    return true;
}

QDataStream &DeviceTreeItem::operator>>(QDataStream &stream) const
{
    TreeItem::operator>>(stream);
    // Edits made in the row are taken over before saving, which changes the record although the
    // method is const.
    const_cast<DeviceTreeItem *>(this)->updateDeviceInfo();
    stream << static_cast<const DataObject &>(record());
    return stream;
}

// Does nothing for itself or for a row of another type. The source may change too: getDeviceInfo()
// first takes its row's texts into its record.
TreeItem &DeviceTreeItem::operator=(const TreeItem &other)
{
    if (&other == this || other.itemType() != itemType())
        return *this;
    auto *device = qobject_cast<const DeviceTreeItem *>(&other);
    if (!device)
        return *this;
    TreeItem::operator=(other);
    auto *source = const_cast<DeviceTreeItem *>(device);
    setDeviceInfo(*source->getDeviceInfo());
    return *this;
}

void DeviceTreeItem::updateDeviceInfo()
{
    // Only texts the row shows replace the record: a column that holds some
    // other data (a tool tip, a size) but no text says nothing of the device.
    QTreeWidgetItem *item = treeWidgetItem();
    // Both columns must hold text before either is used; otherwise an empty column would wipe the
    // serial number or the name.
    if (!item || item->columnCount() < 2 || !item->data(0, Qt::DisplayRole).isValid() ||
        !item->data(1, Qt::DisplayRole).isValid())
        return;
    record().setDeviceSn(item->text(0));
    record().setDeviceName(item->text(1));
}

// Grabs the first widget found that is not null. Without one the pixmap is null and geometry is
// left as it was.
QPixmap DeviceTreeItem::itemWidgetPixmap(QRect *geometry)
{
    const auto &widgets = d_func()->widgets;
    for (auto it = widgets.constBegin(); it != widgets.constEnd(); ++it) {
        if (QWidget *w = it.value()) {
            if (geometry)
                *geometry = w->geometry();
            return w->grab();
        }
    }
    return QPixmap();
}

void DeviceTreeItem::setDeviceInfo(const DeviceInfo &info)
{
    // A copy taking over a row starts from an empty record: no comparison.
    if (!isTakingOver() && info == record())
        return;
    // Has to be worked out before the record is overwritten. It is wider than key(): a new IP
    // address counts even when the serial number is set and the key stays the same.
    const bool keyChanges =
        inTree() && (info.deviceSn() != record().deviceSn() || info.ipAddress() != record().ipAddress());
    record() = info;
    if (keyChanges)
        noteKeyChanged();
    updateItem();
    // Sent last, so listeners find the record and the row already up to date.
    emit deviceInfoChanged(info);
}

// Column 0 takes the serial number and column 1 the name. updateDeviceInfo() reads the same
// columns back, so the two must change together.
void DeviceTreeItem::updateItem()
{
    QTreeWidgetItem *item = ensureItem();
    item->setText(0, record().deviceSn());
    item->setText(1, record().deviceName());
}

InternetDeviceTreeItem::InternetDeviceTreeItem() = default;

InternetDeviceTreeItem::~InternetDeviceTreeItem() = default;

// Has to be a string DeviceItemFactory::create() accepts, since clone() makes the copy from it.
QString InternetDeviceTreeItem::itemType() const
{
    return QStringLiteral("internet");
}

QStringList InternetDeviceTreeItem::headerLabels() const
{
    return {QCoreApplication::translate("DeviceTreeItem", "序列号"),
            QCoreApplication::translate("DeviceTreeItem", "设备名"),
            QCoreApplication::translate("DeviceTreeItem", "功能")};
}

void InternetDeviceTreeItem::updateItem()
{
    DeviceTreeItem::updateItem();
    // The widget in column 2 is built once; later updates refresh the texts alone.
    if (widget(2))
        return;
    auto *w = new QWidget;
    w->setObjectName(QStringLiteral("treeItemWidget"));
    w->setStyleSheet(QStringLiteral("background-color: transparent;"));
    auto *form = new RowForms::InternetDeviceItemWidget;
    form->setupUi(w);
    // Columns 0 and 1 already show the serial number and the name, so the form's own labels for
    // them would repeat them.
    form->labelSerialNumber->hide();
    form->labelDeviceName->hide();
    // The form's widgets are children of w; the plain struct goes with it.
    QObject::connect(w, &QObject::destroyed, [form] { delete form; });
    m_form = w;
    insertWidget(w, 2);
}
