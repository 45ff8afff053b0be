/*
 * Builds the entry form and moves a DeviceInfo into and out of it. setDeviceInfo() keeps a copy
 * and fills the fields; deviceInfo() writes three fields back into that copy, so whatever else it
 * holds passes through unchanged. The stored group name and the group list can arrive in either
 * order, so setGroups() and setDeviceInfo() both try to select the stored group.
 */
#include "devicetree/adddevicedialog.h"

#include "widgets/kit/lineedit.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// The literal is both the lookup key and the fallback text, so editing a source string loses its
// translation until the catalogue matches again.
QString tr2(const char *text)
{
    return QCoreApplication::translate("AddDeviceDialog", text);
}
} // namespace

AddDeviceDialog::AddDeviceDialog(QWidget *parent) : Widget(parent)
{
    setObjectName(QStringLiteral("AddDeviceDialog"));
    setWindowTitle(tr2("添加设备"));
    resize(383, 158);
    auto *outer = new QVBoxLayout(this);
    auto *grid = new QGridLayout;
    labelSerialNumber = new QLabel(tr2("序列号："), this);
    labelSerialNumber->setObjectName(QStringLiteral("labelSerialNumber"));
    lineEditSerialNumber = new LineEdit(this);
    lineEditSerialNumber->setObjectName(QStringLiteral("lineEditSerialNumber"));
    lineEditSerialNumber->setClearButtonEnabled(true);
    lineEditSerialNumber->setInputMethodHints(Qt::ImhPreferNumbers);
    labelPIN = new QLabel(tr2("识别码："), this);
    labelPIN->setObjectName(QStringLiteral("labelPIN"));
    lineEditPIN = new LineEdit(this);
    lineEditPIN->setObjectName(QStringLiteral("lineEditPIN"));
    lineEditPIN->setClearButtonEnabled(true);
    labelDeviceName = new QLabel(tr2("设备名"), this);
    labelDeviceName->setObjectName(QStringLiteral("labelDeviceName"));
    lineEditDeviceName = new LineEdit(this);
    lineEditDeviceName->setObjectName(QStringLiteral("lineEditDeviceName"));
    lineEditDeviceName->setClearButtonEnabled(true);
    labelGroup = new QLabel(tr2("分  组："), this);
    labelGroup->setObjectName(QStringLiteral("labelGroup"));
    comboBoxGroup = new QComboBox(this);
    comboBoxGroup->setObjectName(QStringLiteral("comboBoxGroup"));
    comboBoxGroup->setMinimumWidth(95);
    grid->addWidget(labelSerialNumber, 0, 0);
    grid->addWidget(lineEditSerialNumber, 0, 1);
    grid->addWidget(labelPIN, 1, 0);
    grid->addWidget(lineEditPIN, 1, 1);
    grid->addWidget(labelDeviceName, 2, 0);
    grid->addWidget(lineEditDeviceName, 2, 1);
    grid->addWidget(labelGroup, 3, 0);
    grid->addWidget(comboBoxGroup, 3, 1);
    outer->addLayout(grid);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    pushButtonAdd = new QPushButton(tr2("添加"), this);
    pushButtonAdd->setObjectName(QStringLiteral("pushButtonAdd"));
    pushButtonAdd->setDefault(true);
    pushButtonCancel = new QPushButton(tr2("取消"), this);
    pushButtonCancel->setObjectName(QStringLiteral("pushButtonCancel"));
    buttons->addWidget(pushButtonAdd);
    buttons->addWidget(pushButtonCancel);
    outer->addLayout(buttons);

    setupFrame(50, true, true, true, false);
    // Hidden fields keep working: a device name set from outside still comes back through
    // deviceInfo().
    comboBoxGroup->hide();
    labelGroup->hide();
    lineEditDeviceName->hide();
    labelDeviceName->hide();
    connect(pushButtonAdd, &QPushButton::clicked, this, &Widget::confirmed);
    connect(pushButtonCancel, &QPushButton::clicked, this, &QWidget::close);
}

AddDeviceDialog::~AddDeviceDialog() = default;

QString AddDeviceDialog::getSerialNumber() const
{
    return lineEditSerialNumber->text().trimmed().toUpper();
}

void AddDeviceDialog::setSerialNumber(const QString &sn)
{
    lineEditSerialNumber->setText(sn);
}

QString AddDeviceDialog::getPIN() const
{
    return lineEditPIN->text().trimmed();
}

void AddDeviceDialog::setPIN(const QString &pin)
{
    lineEditPIN->setText(pin);
}

QString AddDeviceDialog::getDeviceName() const
{
    return lineEditDeviceName->text();
}

void AddDeviceDialog::setDeviceName(const QString &name)
{
    lineEditDeviceName->setText(name);
}

void AddDeviceDialog::setGroups(const QStringList &groups, int index)
{
    comboBoxGroup->clear();
    comboBoxGroup->addItems(groups);
    // -1 asks for the group stored in m_info, which lets setDeviceInfo() run before the list is
    // filled. If that group is not found, the first entry stays selected, because an empty combo
    // box selects entry 0 when items arrive. An index past the end leaves nothing selected.
    if (index == -1) {
        const int found = comboBoxGroup->findText(m_info.groupName(), Qt::MatchExactly | Qt::MatchCaseSensitive);
        if (found >= 0)
            comboBoxGroup->setCurrentIndex(found);
    } else {
        comboBoxGroup->setCurrentIndex(index);
    }
    if (groups.isEmpty()) {
        comboBoxGroup->setEnabled(false);
        labelGroup->setEnabled(false);
    }
}

void AddDeviceDialog::setGroupEnabled(bool enabled)
{
    comboBoxGroup->setEnabled(enabled);
}

void AddDeviceDialog::setAddEnabled(bool enabled)
{
    pushButtonAdd->setEnabled(enabled);
}

void AddDeviceDialog::setLANMode()
{
    // The two fields change meaning instead of being replaced: the serial number field now takes
    // the device name and the PIN field the address, so getPIN() returns the IP address.
    labelPIN->setText(tr2("IP地址"));
    labelSerialNumber->setText(tr2("设备名称"));
    lineEditPIN->setInputMask(QStringLiteral("000.000.000.000"));
}

// Not const, because it stores the fields in m_info first. A later setGroups() with index -1
// therefore looks for the group shown at this call.
DeviceInfo AddDeviceDialog::deviceInfo()
{
    m_info.setDeviceSn(lineEditSerialNumber->text());
    m_info.setGroupName(comboBoxGroup->currentText());
    m_info.setDeviceName(lineEditDeviceName->text());
    return m_info;
}

void AddDeviceDialog::setDeviceInfo(const DeviceInfo &info)
{
    m_info = info;
    lineEditSerialNumber->setText(info.deviceSn());
    // Exact and case-sensitive: "Line1" does not match "line1", and the selection then stays as it
    // was.
    const int found = comboBoxGroup->findText(info.groupName(), Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (found >= 0)
        comboBoxGroup->setCurrentIndex(found);
    lineEditDeviceName->setText(info.deviceName());
}
