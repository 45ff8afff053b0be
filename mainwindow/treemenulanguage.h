#pragma once

#include <QList>
#include <QPair>
#include <QPointer>
#include <QStringList>

class QAction;
class TreeWidget;

// Keeps a tree's context menu whole across a language switch. The tree files
// its menu actions under its group names as they were translated when the
// actions were added, and its own actions keep the texts of that language:
// after a switch the groups are filed again under the new language's names
// (the row menu looks them up by those) and the tree's actions take the new
// texts.
class TreeMenuLanguage
{
public:
    explicit TreeMenuLanguage(TreeWidget *tree);

    // Run once the new translator is installed.
    void retranslate();

private:
    static QStringList groupNames();

    QPointer<TreeWidget> m_tree;
    QStringList m_names;
    QList<QPair<QPointer<QAction>, const char *>> m_sources;
};
