/*
 * Lays out a small form with the old serial number, the new one and its PIN, and sends the
 * replacement request when opened through openFor(). The constructor ties the confirm button to
 * confirmed() alone; openFor() listens to that signal, reads the fields at that moment and passes
 * them to DeviceManager. The window stays open after the click and is accepted from the request's
 * callback, which may run when the window no longer exists.
 */
#include "devicetree/devicereplacewidget.h"

#include "devices/devicemanager.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

DeviceReplaceWidget::DeviceReplaceWidget(QWidget *parent) : Widget(parent)
{
    const char *ctx = "DeviceReplaceWidget";
    setObjectName(QStringLiteral("DeviceReplaceWidget"));
    setWindowTitle(QCoreApplication::translate(ctx, "设备替换"));
    resize(395, 187);
    auto *outer = new QVBoxLayout(this);
    auto *grid = new QGridLayout;
    auto *labelOri = new QLabel(QCoreApplication::translate(ctx, "原设备序列号："), this);
    labelOri->setObjectName(QStringLiteral("labelOri"));
    lineEditOri = new QLineEdit(this);
    lineEditOri->setObjectName(QStringLiteral("lineEditOri"));
    // The old number is for display: a disabled field takes no typing, while setOriginalSn() can
    // still fill it from code.
    lineEditOri->setEnabled(false);
    lineEditOri->setFocusPolicy(Qt::NoFocus);
    auto *labelSerialNumber = new QLabel(QCoreApplication::translate(ctx, "新设备序列号："), this);
    labelSerialNumber->setObjectName(QStringLiteral("labelSerialNumber"));
    lineEditSerialNumber = new QLineEdit(this);
    lineEditSerialNumber->setObjectName(QStringLiteral("lineEditSerialNumber"));
    // A hint for on-screen keyboards and no filter; letters are still accepted.
    lineEditSerialNumber->setInputMethodHints(Qt::ImhPreferNumbers);
    labelSerialNumber->setBuddy(lineEditSerialNumber);
    auto *labelPIN = new QLabel(QCoreApplication::translate(ctx, "新设备识别码："), this);
    labelPIN->setObjectName(QStringLiteral("labelPIN"));
    lineEditPIN = new QLineEdit(this);
    lineEditPIN->setObjectName(QStringLiteral("lineEditPIN"));
    labelPIN->setBuddy(lineEditPIN);
    grid->addWidget(labelOri, 0, 0);
    grid->addWidget(lineEditOri, 0, 1);
    grid->addWidget(labelSerialNumber, 1, 0);
    grid->addWidget(lineEditSerialNumber, 1, 1);
    grid->addWidget(labelPIN, 2, 0);
    grid->addWidget(lineEditPIN, 2, 1);
    outer->addLayout(grid);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    auto *confirm = new QPushButton(QCoreApplication::translate(ctx, "替换"), this);
    confirm->setObjectName(QStringLiteral("pushButtonConfirm"));
    confirm->setDefault(true);
    auto *cancel = new QPushButton(QCoreApplication::translate(ctx, "取消"), this);
    cancel->setObjectName(QStringLiteral("pushButtonCancel"));
    buttons->addWidget(confirm);
    buttons->addWidget(cancel);
    outer->addLayout(buttons);
    // Each call places its second widget right after its first, so the calls have to form a chain
    // in this order.
    setTabOrder(lineEditSerialNumber, lineEditPIN);
    setTabOrder(lineEditPIN, confirm);
    setTabOrder(confirm, cancel);
    setTabOrder(cancel, lineEditOri);

    setupFrame(50, true, true, true, false);
    lineEditSerialNumber->setFocus();
    // Emits the signal without closing the window, so the entries stay in place while the request
    // runs.
    connect(confirm, &QPushButton::clicked, this, &Widget::confirmed);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

DeviceReplaceWidget::~DeviceReplaceWidget() = default;

QString DeviceReplaceWidget::getOriginalSn() const
{
    return lineEditOri->text();
}

void DeviceReplaceWidget::setOriginalSn(const QString &sn)
{
    lineEditOri->setText(sn);
}

// Returns the text as typed, neither trimmed nor checked.
QString DeviceReplaceWidget::getNewSn() const
{
    return lineEditSerialNumber->text();
}

void DeviceReplaceWidget::setNewSn(const QString &sn)
{
    lineEditSerialNumber->setText(sn);
}

QString DeviceReplaceWidget::getPIN() const
{
    return lineEditPIN->text();
}

void DeviceReplaceWidget::setPIN(const QString &pin)
{
    lineEditPIN->setText(pin);
}

DeviceReplaceWidget *DeviceReplaceWidget::openFor(const QString &sn)
{
    // A QPointer turns null when the window is destroyed. The callbacks below hold it instead of a
    // raw pointer, since the answer may arrive after the user has closed the window.
    QPointer<DeviceReplaceWidget> window(new DeviceReplaceWidget(nullptr));
    window->setOriginalSn(sn);
    DeviceReplaceWidget *w = window.data();
    // Using the window as context object ends the connection together with it.
    connect(w, &Widget::confirmed, w, [window, sn] {
        if (!window)
            return;
        // The window's own fields; the serial number it was opened for.
        const QString original = window->getOriginalSn().isEmpty() ? sn : window->getOriginalSn();
        // The fields are read at the click and not when the window opens, so the request carries
        // what the user typed last.
        DeviceManager::instance()->replaceDevice(original, window->getNewSn(), window->getPIN(),
                                                 [window](const QJsonObject &) {
                                                     if (window)
                                                         window->accept();
                                                 });
    });
    w->show(true, true, Widget::ReplaceExisting);
    return w;
}
