/*
 * Puts an alarm tree into a window of its own and passes serial numbers through to it; the tree
 * holds the list, so no second copy is kept here. Above the tree sits a tool row for switching
 * between plain and grouped rows, which is wired up but hidden. openFor() builds a window for one
 * panel and gives way to one that is already open.
 */
#include "devicetree/alarmoperatordialog.h"

#include "devicetree/alarmtreewidget.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QSpacerItem>
#include <QToolButton>
#include <QVBoxLayout>

AlarmOperatorDialog::AlarmOperatorDialog(const QStringList &sns, QWidget *parent) : Widget(parent)
{
    const char *ctx = "AlarmOperatorDialog";
    setObjectName(QStringLiteral("AlarmOperatorDialog"));
    setWindowTitle(QCoreApplication::translate(ctx, "报警管理"));
    resize(687, 419);
    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 6);
    auto *tool = new QWidget(this);
    tool->setObjectName(QStringLiteral("widgetDeviceListTool"));
    auto *toolLayout = new QHBoxLayout(tool);
    toolLayout->setSpacing(0);
    toolLayout->setContentsMargins(0, 0, 0, 0);
    auto makeButton = [tool, ctx](const char *name, const char *text) {
        auto *button = new QToolButton(tool);
        button->setObjectName(QString::fromLatin1(name));
        button->setText(QCoreApplication::translate(ctx, text));
        button->setCheckable(true);
        button->setMinimumSize(75, 40);
        button->setCursor(Qt::PointingHandCursor);
        button->setIconSize(QSize(20, 20));
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        return button;
    };
    QToolButton *buttonList = makeButton("buttonList", "列表");
    QToolButton *buttonGroup = makeButton("buttonGroup", "分组");
    auto *comboBox = new QComboBox(tool);
    comboBox->setObjectName(QStringLiteral("comboBox"));
    comboBox->addItems({QCoreApplication::translate(ctx, "按序列号"), QCoreApplication::translate(ctx, "按告警数"),
                        QCoreApplication::translate(ctx, "不自动排序")});
    toolLayout->addWidget(buttonList);
    toolLayout->addWidget(buttonGroup);
    toolLayout->addWidget(comboBox);
    toolLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    layout->addWidget(tool);
    m_tree = new AlarmTreeWidget(this);
    m_tree->setObjectName(QStringLiteral("treeWidgetDeviceList"));
    m_tree->headerItem()->setText(0, QStringLiteral("1"));
    layout->addWidget(m_tree);
    // The selectors match the object names set above, so renaming either widget drops its style.
    setStyleSheet(QStringLiteral("#widgetDeviceListTool{background: rgba(255,255,255,100);}"
                                 "#treeWidgetDeviceList{border-style:none;}"));

    setupFrame(50, true, true, true, false);
    auto *group = new QButtonGroup(this);
    // Exclusive, so checking the list button unchecks the group button, whose toggled(false) then
    // switches grouping off; the list button needs no connection to the tree's grouping itself.
    group->setExclusive(true);
    group->addButton(buttonGroup);
    group->addButton(buttonList);
    buttonList->setChecked(true);
    tool->hide();
    connect(m_tree, &TreeWidget::beBusy, buttonGroup, &QWidget::setDisabled);
    connect(m_tree, &TreeWidget::beBusy, buttonList, &QWidget::setDisabled);
    connect(buttonGroup, &QToolButton::toggled, m_tree, qOverload<bool>(&TreeWidget::enableGroup));
    // Comes last, so that a beBusy signal sent while the tree takes its serial numbers already
    // finds both buttons connected.
    m_tree->setDeviceSns(sns);
}

AlarmOperatorDialog::~AlarmOperatorDialog() = default;

void AlarmOperatorDialog::setDeviceSns(const QStringList &sns)
{
    m_tree->setDeviceSns(sns);
}

QStringList AlarmOperatorDialog::deviceSns() const
{
    return m_tree->deviceSns();
}

// Null does not mean failure: a window was already open and is shown instead, so callers must
// check the result before using it. The new dialog gets no parent and is therefore a top-level
// window.
AlarmOperatorDialog *AlarmOperatorDialog::openFor(const QString &sn)
{
    auto *dialog = new AlarmOperatorDialog(QStringList(), nullptr);
    dialog->setTitleTag(sn, QStringLiteral("(%1)"));
    dialog->setDeviceSns({sn});
    // With an open twin the twin is shown and this one deletes itself.
    if (!dialog->show(true, true, Widget::KeepExisting))
        return nullptr;
    return dialog;
}
