/*
 * Shows the historical variables of one device as a checkable list. setSn starts an operator made
 * by the installed project loader; on its success the device's variables are fetched, sorted by
 * name and turned into rows, and varsSeted is emitted. Rows and stored variables are matched by
 * position, which is how getCheckedVars gets from a check mark back to its variable.
 */
#include "history/variabletreelistwidget.h"

#include "cloud/businessoperator.h"
#include "devices/memoryblockvariable.h"
#include "project/deviceobjectmanager.h"
#include "project/view/projectvo.h"

#include <QDebug>

#include <algorithm>

namespace {

VariableTreeListWidget::ProjectLoader &projectLoader()
{
    // One loader shared by all widgets, created on first use so that it exists whenever a caller
    // installs or reads it.
    static VariableTreeListWidget::ProjectLoader loader;
    return loader;
}

} // namespace

class VariableTreeListWidgetPrivate
{
public:
    explicit VariableTreeListWidgetPrivate(VariableTreeListWidget *q)
        : q(q)
    {
    }
    virtual ~VariableTreeListWidgetPrivate() = default;

    VariableTreeListWidget *q;
    QString _sn;
    QList<QPointer<MemoryBlockVariable>> _vars;
};

void VariableTreeListWidget::setProjectLoader(const ProjectLoader &loader)
{
    projectLoader() = loader;
}

VariableTreeListWidget::VariableTreeListWidget(QWidget *parent)
    : QTreeWidget(parent)
    , d(new VariableTreeListWidgetPrivate(this))
{
    setColumnCount(1);
}

VariableTreeListWidget::~VariableTreeListWidget() = default;

QString VariableTreeListWidget::sn() const
{
    return d->_sn;
}

QList<QPointer<MemoryBlockVariable>> VariableTreeListWidget::vars() const
{
    return d->_vars;
}

void VariableTreeListWidget::setSn(const QString &serialNumber)
{
    // The stored number changes only in onProjectLoaded, so sn() returns the old one while a load
    // runs or after it fails.
    if (serialNumber == d->_sn)
        return;
    const ProjectLoader &loader = projectLoader();
    if (!loader) {
        // Static, so the warning appears once per process and not once per widget.
        static bool warned = false;
        if (!warned) {
            warned = true;
            qWarning() << "VariableTreeListWidget::setSn: No project loader is installed; the project of"
                       << serialNumber << "is not loaded";
        }
        return;
    }
    BusinessOperator *oper = loader(serialNumber, 1);
    if (!oper) {
        qWarning() << "VariableTreeListWidget::setSn: The project loader made no operator for" << serialNumber;
        return;
    }
    // Connected before start() so that an early success is not missed. The serial number is
    // captured because d->_sn still holds the previous one, and using this as context drops the
    // connection if the widget is destroyed first.
    connect(oper, &BusinessOperator::success, this, [this, serialNumber] { onProjectLoaded(serialNumber); });
    oper->progressDialog(tr("查看历史数据") + QStringLiteral("(") + serialNumber + QStringLiteral(")"));
    oper->start();
}

void VariableTreeListWidget::onProjectLoaded(const QString &serialNumber)
{
    ProjectVO *device = DeviceObjectManager::instance()->getDeviceObject(serialNumber);
    if (!device) {
        qWarning() << "HistoricalWidget::setSn: device object is empty" << serialNumber;
        return;
    }
    d->_sn = serialNumber;
    // A QHash has no defined order, so the rows depend on the sort in updateVars.
    const QHash<int, MemoryBlockVariable *> items = device->getHisDataItems();
    updateVars(items.values());
}

void VariableTreeListWidget::updateVars(const QList<MemoryBlockVariable *> &vars)
{
    // A variable that no longer exists has no name to sort by and no row to match.
    QList<QPointer<MemoryBlockVariable>> sorted;
    sorted.reserve(vars.size());
    int dropped = 0;
    for (MemoryBlockVariable *var : vars) {
        if (var)
            sorted << var;
        else
            ++dropped;
    }
    if (dropped > 0)
        qWarning() << "VariableTreeListWidget::updateVars: Null variables dropped:" << dropped;
    // Stable, so variables with equal names keep the order they came in.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const QPointer<MemoryBlockVariable> &a, const QPointer<MemoryBlockVariable> &b) {
                         return a->name() < b->name();
                     });
    setVars(sorted);
    // Emitted even when setVars found the list unchanged and left the rows alone.
    emit varsSeted();
}

void VariableTreeListWidget::setVars(const QList<QPointer<MemoryBlockVariable>> &vars)
{
    // The same variables in the same order leave the rows untouched, which preserves the user's
    // check marks; any difference rebuilds the list and resets them.
    if (vars.size() == d->_vars.size()) {
        bool same = true;
        for (int i = 0; i < vars.size() && same; ++i)
            same = vars.at(i).data() == d->_vars.at(i).data();
        if (same)
            return;
    }
    d->_vars = vars;
    // Painting is held back while the rows are rebuilt.
    setUpdatesEnabled(false);
    clear();
    for (int i = 0; i < vars.size(); ++i) {
        MemoryBlockVariable *var = vars.at(i);
        if (!var) {
            qWarning() << "VariableTreeListWidget::setVars: var is null";
            continue;
        }
        QString text = var->name();
        if (!var->caption().isEmpty())
            text += QStringLiteral("(") + var->caption() + QStringLiteral(")");
        auto *row = new QTreeWidgetItem(QStringList{text});
        addTopLevelItem(row);
        // The first five list positions start checked, the rest unchecked.
        row->setCheckState(0, i < 5 ? Qt::Checked : Qt::Unchecked);
    }
    setUpdatesEnabled(true);
}

QList<QPointer<MemoryBlockVariable>> VariableTreeListWidget::getCheckedVars() const
{
    QList<QPointer<MemoryBlockVariable>> checked;
    // Matching by position needs one row per variable. A null entry that setVars skipped leaves
    // fewer rows than variables, and the result is then empty.
    if (topLevelItemCount() != d->_vars.size()) {
        qWarning() << "VariableTreeListWidget::getCheckedVars: _vars size is not equal item count" << d->_vars.size()
                   << topLevelItemCount();
        return checked;
    }
    for (int i = 0; i < topLevelItemCount(); ++i) {
        // The entries are QPointers, so a variable destroyed since setVars comes back as null and
        // callers have to check.
        if (topLevelItem(i)->checkState(0) == Qt::Checked)
            checked << d->_vars.at(i);
    }
    return checked;
}
