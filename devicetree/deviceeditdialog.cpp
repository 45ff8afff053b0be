/*
 * Builds two small dialogs in code: one shows a serial number and an editable list of groups, the
 * other a single group name. A caller fills the fields through the setters, runs the dialog, and
 * reads the getters once it is accepted. The confirm and cancel buttons only end the dialog with
 * accept or reject; neither checks nor stores the input, so that is left to the caller.
 */
#include "devicetree/deviceeditdialog.h"

#include "widgets/kit/lineedit.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

DeviceEditDialog::DeviceEditDialog(QWidget *parent) : QDialog(parent)
{
    // The context is passed to translate explicitly, so a translation is found only if its entry
    // stands under this name with the same source text.
    const char *ctx = "DeviceEditDialog";
    setObjectName(QStringLiteral("DeviceEditDialog"));
    setWindowTitle(QStringLiteral("Form"));
    resize(276, 95);
    auto *grid = new QGridLayout(this);
    auto *labelSerialNumber = new QLabel(QCoreApplication::translate(ctx, "序列号："), this);
    labelSerialNumber->setObjectName(QStringLiteral("labelSerialNumber"));
    lineEditSerialNumber = new LineEdit(this);
    lineEditSerialNumber->setObjectName(QStringLiteral("lineEditSerialNumber"));
    lineEditSerialNumber->setClearButtonEnabled(true);
    auto *labelGroup = new QLabel(QCoreApplication::translate(ctx, "分组："), this);
    labelGroup->setObjectName(QStringLiteral("labelGroup"));
    comboBoxGroup = new QComboBox(this);
    comboBoxGroup->setObjectName(QStringLiteral("comboBoxGroup"));
    comboBoxGroup->setEditable(true);
    // Made without a parent; addLayout below hands it to the grid, which then owns it.
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    auto *confirm = new QPushButton(QCoreApplication::translate(ctx, "确认"), this);
    confirm->setObjectName(QStringLiteral("pushButtonConfirm"));
    auto *cancel = new QPushButton(QCoreApplication::translate(ctx, "取消"), this);
    cancel->setObjectName(QStringLiteral("pushButtonCancel"));
    buttons->addWidget(confirm);
    buttons->addWidget(cancel);
    grid->addWidget(labelSerialNumber, 0, 0);
    grid->addWidget(lineEditSerialNumber, 0, 1);
    grid->addWidget(labelGroup, 1, 0);
    grid->addWidget(comboBoxGroup, 1, 1);
    grid->addLayout(buttons, 2, 1);
    connect(confirm, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

DeviceEditDialog::~DeviceEditDialog() = default;

void DeviceEditDialog::setSerialNumber(const QString &sn)
{
    lineEditSerialNumber->setText(sn);
}

QString DeviceEditDialog::serialNumber() const
{
    return lineEditSerialNumber->text();
}

// Only the user's input is blocked: setSerialNumber and serialNumber still work on a disabled
// field.
void DeviceEditDialog::setSerialNumberEnabled(bool enabled)
{
    lineEditSerialNumber->setEnabled(enabled);
}

// Call this before setCurrentGroup: clear drops the text in the box, and filling the empty list
// selects its first entry, so a group set earlier would be lost.
void DeviceEditDialog::setGroups(const QStringList &groups)
{
    comboBoxGroup->clear();
    comboBoxGroup->addItems(groups);
}

void DeviceEditDialog::setCurrentGroup(const QString &group)
{
    // As the box is editable, this sets the text even when no entry matches; the list itself does
    // not grow.
    comboBoxGroup->setCurrentText(group);
}

// Reads the text in the box, not the chosen entry, so a typed name that is not in the list comes
// back too.
QString DeviceEditDialog::getGroup() const
{
    return comboBoxGroup->currentText();
}

GroupNameEditDialog::GroupNameEditDialog(QWidget *parent) : QDialog(parent)
{
    const char *ctx = "GroupNameEditDialog";
    setObjectName(QStringLiteral("GroupNameEditDialog"));
    setWindowTitle(QCoreApplication::translate(ctx, "组名编辑"));
    resize(286, 126);
    auto *outer = new QVBoxLayout(this);
    auto *row = new QHBoxLayout;
    auto *label = new QLabel(QCoreApplication::translate(ctx, "分组名："), this);
    label->setObjectName(QStringLiteral("labelGroupName"));
    lineEditGroupName = new LineEdit(this);
    lineEditGroupName->setObjectName(QStringLiteral("lineEditGroupName"));
    lineEditGroupName->setClearButtonEnabled(true);
    row->addWidget(label);
    row->addWidget(lineEditGroupName);
    outer->addLayout(row);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    auto *confirm = new QPushButton(QCoreApplication::translate(ctx, "确认"), this);
    confirm->setObjectName(QStringLiteral("pushButtonConfirm"));
    auto *cancel = new QPushButton(QCoreApplication::translate(ctx, "取消"), this);
    cancel->setObjectName(QStringLiteral("pushButtonCancel"));
    buttons->addWidget(confirm);
    buttons->addWidget(cancel);
    outer->addLayout(buttons);
    connect(confirm, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

GroupNameEditDialog::~GroupNameEditDialog() = default;

void GroupNameEditDialog::setGroupName(const QString &name)
{
    lineEditGroupName->setText(name);
}

// Returns the field as it stands, so the caller has to handle an empty name.
QString GroupNameEditDialog::getGroupName() const
{
    return lineEditGroupName->text();
}
