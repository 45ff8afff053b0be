/*
 * Remembers, before a language switch, which menu actions belong to the tree itself and under
 * which group names the actions are filed. retranslate() uses both to refile and rename them. The
 * object must be made after the tree has its actions and while the language they were made in is
 * still active.
 */
#include "mainwindow/treemenulanguage.h"

#include "devicetree/treewidget.h"

#include <QAction>
#include <QCoreApplication>

namespace {

// The texts of the tree's own menu actions.
const char *const kTreeTexts[] = {
    QT_TRANSLATE_NOOP("TreeWidget", "添加分组"), QT_TRANSLATE_NOOP("TreeWidget", "重命名"),
    QT_TRANSLATE_NOOP("TreeWidget", "删除分组"), QT_TRANSLATE_NOOP("TreeWidget", "添加项"),
    QT_TRANSLATE_NOOP("TreeWidget", "删除项"),   QT_TRANSLATE_NOOP("TreeWidget", "更改分组"),
    QT_TRANSLATE_NOOP("TreeWidget", "删除选中项"),
};

} // namespace

TreeMenuLanguage::TreeMenuLanguage(TreeWidget *tree)
    : m_tree(tree)
    , m_names(groupNames())
{
    if (!tree)
        return;
    // The tree's actions are known by their texts in the language they were made in.
    for (const QString &group : qAsConst(m_names)) {
        for (QAction *action : tree->groupActions(group)) {
            for (const char *source : kTreeTexts) {
                // An action whose text matches none of the sources was added by others; it is
                // refiled later but keeps its text.
                if (action && action->text() == QCoreApplication::translate("TreeWidget", source)) {
                    m_sources.append({action, source});
                    break;
                }
            }
        }
    }
}

QStringList TreeMenuLanguage::groupNames()
{
    return {TreeWidget::groupOperationsName(), TreeWidget::itemOperationsName(), TreeWidget::batchOperationsName(),
            TreeWidget::commonOperationsName()};
}

void TreeMenuLanguage::retranslate()
{
    if (!m_tree)
        return;
    const QStringList names = groupNames();
    // All groups are emptied before one is filled. Otherwise a new name equal to an old name not
    // yet handled would have its fresh actions removed again.
    QList<QList<QAction *>> filed;
    for (const QString &old : qAsConst(m_names)) {
        filed.append(m_tree->groupActions(old));
        m_tree->removeActions(old);
    }
    for (int i = 0; i < names.size(); ++i)
        m_tree->addActions(filed.at(i), names.at(i));
    // The next switch has to look the groups up under these names.
    m_names = names;
    for (const auto &entry : qAsConst(m_sources)) {
        if (entry.first)
            entry.first->setText(QCoreApplication::translate("TreeWidget", entry.second));
    }
}
