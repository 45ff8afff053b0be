/*
 * Shows one alarm as a tree row and lets the user confirm it. The row's state lives in m_info:
 * setInfo() replaces it and updateItem() redraws from it, building the row widget when there is
 * none. Confirming sends a request and marks the row after a successful reply, again through
 * setInfo(). The alarm id in decimal is the row's key, by which the reply finds the row in its
 * tree.
 */
#include "devicetree/alarmtreeitem.h"

#include "cloud/alarmapi.h"
#include "devicetree/rowforms.h"
#include "devicetree/treewidget.h"

#include <QAction>
#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTreeWidgetItem>

AlarmTreeItem::AlarmTreeItem() : AlarmTreeItem(AlarmInfo()) {}

AlarmTreeItem::AlarmTreeItem(const AlarmInfo &info)
{
    // Icons and level names are parallel lists indexed by warning level, and updateItem() reads
    // both, so they are filled before it runs. Position decides, not the file number: level 1
    // takes the icon numbered 03.
    m_icons = QStringList{QStringLiteral("url(://image/1-6-1-equipment01-_2X.png)"),
               QStringLiteral("url(://image/1-6-1-equipment03-_2X.png)"),
               QStringLiteral("url(://image/1-6-1-equipment02-_2X.png)")};
    m_levels = levelNames();
    m_info = info;
    updateItem();
}

AlarmTreeItem::~AlarmTreeItem()
{
    delete m_form;
    m_form = nullptr;
}

void AlarmTreeItem::setInfo(const AlarmInfo &info)
{
    if (info == m_info)
        return;
    // Compared before m_info is overwritten but reported afterwards, so key() already gives the
    // new key: going from id 12 to 15, it returns "15" when noteKeyChanged() runs.
    const bool keyChanges = info.id() != m_info.id() && treeWidgetItem() && treeWidgetItem()->treeWidget();
    m_info = info;
    if (keyChanges)
        noteKeyChanged();
    updateItem();
}

bool AlarmTreeItem::contains(const QString &text, Qt::CaseSensitivity cs) const
{
    return m_info.deviceName().contains(text, cs) || m_info.msg().contains(text, cs);
}

QStringList AlarmTreeItem::sortKeys() const
{
    return {m_info.deviceName(), m_info.msg()};
}

QString AlarmTreeItem::key() const
{
    return QString::number(m_info.id());
}

TreeItem &AlarmTreeItem::operator=(const TreeItem &other)
{
    if (&other == this || other.itemType() != itemType())
        return *this;
    auto *alarm = qobject_cast<const AlarmTreeItem *>(&other);
    if (!alarm)
        return *this;
    TreeItem::operator=(other);
    setInfo(alarm->info());
    return *this;
}

QStringList AlarmTreeItem::levelNames()
{
    return {QCoreApplication::translate("AlarmTreeItem", "一级"), QCoreApplication::translate("AlarmTreeItem", "二级"),
            QCoreApplication::translate("AlarmTreeItem", "三级")};
}

void AlarmTreeItem::retranslate()
{
    m_levels = levelNames();
    if (m_form) {
        const char *ctx = "AlarmItemWidget";
        m_form->actionConfirmWarning->setText(QCoreApplication::translate(ctx, "确认告警"));
        m_form->labelWarningLevel->setText(QCoreApplication::translate(ctx, "一级"));
        m_form->pushButtonWarningConfirm->setText(QCoreApplication::translate(ctx, "确定"));
    }
    updateItem();
}

QString AlarmTreeItem::groupNameOf(const AlarmInfo &info)
{
    return QStringLiteral("%1(%2)").arg(info.deviceName(), info.deviceSerialNumber());
}

void AlarmTreeItem::updateItem()
{
    if (!treeWidgetItem() || !widget(0)) {
        ensureItem();
        if (!widget(0)) {
            delete m_form;
            m_form = new RowForms::AlarmItemWidget;
            auto *w = new QWidget;
            m_form->setupUi(w);
            // A level name longer than the badge is wide takes two lines on it.
            m_form->labelWarningLevel->setWordWrap(true);
            insertWidget(w, 0);
            // The slot is named by a string, so renaming confirmWarning() without changing this
            // text still compiles but breaks the action.
            addAction(m_form->actionConfirmWarning, this, SLOT(confirmWarning()));
        }
    }
    if (!m_form)
        return;
    const QDateTime time = QDateTime::fromSecsSinceEpoch(qint64(quint32(m_info.alarmTime())));
    m_form->labelOccurTime->setText(time.toLocalTime().toString(QStringLiteral("MM/dd HH:mm:ss")));
    m_form->labelWarningMessage->setText(m_info.msg());
    const int level = m_info.warningLevel();
    if (level < 0 || level >= m_icons.size() || level >= m_levels.size()) {
        qWarning() << "WarningTreeItem::updateItem: The warning level is out of bound";
        return;
    }
    m_form->labelWarningLevel->setStyleSheet(QStringLiteral("QLabel{border-image:%1}").arg(m_icons.at(level)));
    m_form->labelWarningLevel->setText(m_levels.at(level));
    const bool active = !m_info.isConfirmed();
    if (QWidget *w = widget(0))
        w->setEnabled(active);
    // Disabling the row widget does not disable a QAction, so the action is switched separately.
    m_form->actionConfirmWarning->setEnabled(active);
    m_form->pushButtonWarningConfirm->setEnabled(active);
}

void AlarmTreeItem::confirmWarning()
{
    // The reply finds the row again by its guard; a row gone by then is skipped.
    QPointer<AlarmTreeItem> self(this);
    QPointer<TreeWidget> tree = treeWidgetItem() ? qobject_cast<TreeWidget *>(treeWidgetItem()->treeWidget()) : nullptr;
    // Tells a row that was in no tree from one whose tree has been destroyed since: the tree
    // pointer is null in both cases when the reply comes, and only the first may fall back to
    // self.
    const bool inTree = tree;
    const QString sn = m_info.deviceSerialNumber();
    const int id = m_info.id();
    const QString rowKey = key();
    AlarmAPI::alarmHandle(
        sn, id,
        [self, tree, inTree, rowKey, id](const QJsonObject &) {
            // The row may have been replaced by a copy meanwhile.
            AlarmTreeItem *row = inTree ? (tree ? qobject_cast<AlarmTreeItem *>(tree->findItem(rowKey)) : nullptr)
                                        : self.data();
            if (!row || row->m_info.id() != id)
                return;
            // Changed in a copy, since setInfo() returns early when the new info equals m_info;
            // setting the flag in place would leave the row without a redraw.
            AlarmInfo confirmed = row->m_info;
            confirmed.setIsConfirmed(true);
            row->setInfo(confirmed);
        },
        FunFailedAct());
}
