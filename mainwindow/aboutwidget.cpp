/*
 * Builds the about window in its constructor: two labels in a column, owned by the window, whose
 * final texts and visibility depend on the application's data and the edition.
 */
#include "mainwindow/aboutwidget.h"

#include "mainwindow/edition.h"

#include <QCoreApplication>
#include <QLabel>
#include <QVBoxLayout>

AboutWidget::AboutWidget(QWidget *parent)
    : Widget(parent)
{
    setObjectName(QStringLiteral("AboutWidget"));
    setWindowTitle(tr("关于"));
    resize(390, 92);
    auto *layout = new QVBoxLayout(this);
    m_labelVersion = new QLabel(QStringLiteral("<p></p>"), this);
    m_labelVersion->setObjectName(QStringLiteral("labelVersion"));
    m_labelStatement = new QLabel(this);
    m_labelStatement->setObjectName(QStringLiteral("labelStatement"));
    m_labelStatement->setWordWrap(true);
    m_labelStatement->setText(tr("<p>维墨科技版权所有，保留一切权利。</p>"
                                 "<p>本软件受著作权法和国际条约保护。</p>"));
    layout->addWidget(m_labelVersion);
    layout->addWidget(m_labelStatement);

    setupFrame(35, true, true, true, false);
    setMinimizeButtonEnabled(false);

    // Read once, here, so name and version must be set before the window is made; "App" and "1.2"
    // give "App-1.2".
    m_labelVersion->setText(QCoreApplication::applicationName() + QLatin1Char('-')
                            + QCoreApplication::applicationVersion());
    // Hidden, not left out, so labelStatement() is not null in other editions.
    if (!Edition::isMaker())
        m_labelStatement->hide();
}

AboutWidget::~AboutWidget() = default;
