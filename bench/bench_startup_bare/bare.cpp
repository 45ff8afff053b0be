// The yardstick of the start-up benchmark: a bare Qt program that shows the
// main program's sign-in form, with its style sheets, pictures and window
// icon, as the same kind of window: frameless and translucent with a drawn
// shadow, its close and minimise buttons in the corner. None of the
// program's own work (settings, libraries, services) is done.

#include "ui_logindialog.h"

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QIcon>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScreen>

#include <cmath>

namespace {

QString sheet(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

const int kPadding = 6;
const int kRadius = 5;

class Dialog : public QDialog
{
public:
    Dialog()
        : QDialog(nullptr, Qt::FramelessWindowHint | Qt::WindowMinimizeButtonHint | Qt::Dialog)
    {
        ui.setupUi(this);
        setAttribute(Qt::WA_TranslucentBackground);
        resize(width() + 2 * kPadding, height() + 2 * kPadding);
        layout()->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
        int right = width() - kPadding + 1;
        for (const char *name : {"pushButtonClose", "pushButtonMinimize"}) {
            auto *button = new QPushButton(this);
            button->setObjectName(QLatin1String(name));
            button->setFocusPolicy(Qt::NoFocus);
            button->setFixedSize(name[10] == 'C' ? 39 : 28, 20);
            right -= button->width();
            button->move(right, kPadding - 2);
            button->raise();
        }
        ui.radioButtonRemote->setChecked(true);
        ui.progressBar->setVisible(false);
        ui.lineEditUserName->setPlaceholderText(QStringLiteral("手机/邮箱"));
        ui.lineEditUserName->setClearButtonEnabled(true);
        ui.lineEditPassword->setClearButtonEnabled(true);
        ui.lineEditPassword->setEchoMode(QLineEdit::Password);
        setWindowTitle(QStringLiteral("bare-dialog"));
    }

protected:
    // The same shadow rings and rounded background as the program's frames.
    void paintEvent(QPaintEvent *event) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing, true);
        QColor color(100, 100, 100);
        for (int i = 0; i < kPadding; ++i) {
            QPainterPath path;
            path.addRoundedRect(QRectF(kPadding - i, kPadding - i, width() - 2 * (kPadding - i),
                                       height() - 2 * (kPadding - i)),
                                kRadius, kRadius);
            color.setAlpha(int(255 - std::sqrt(double(i)) * 255 / std::sqrt(double(kPadding))));
            painter.setPen(QPen(color, 1));
            painter.drawPath(path);
        }
        QDialog::paintEvent(event);
        QPainterPath background;
        background.addRoundedRect(QRectF(kPadding, kPadding, width() - 2 * kPadding, height() - 2 * kPadding),
                                  kRadius, kRadius);
        painter.fillPath(background, Qt::white);
    }

private:
    Ui::LoginDialog ui;
};

} // namespace

int main(int argc, char *argv[])
{
    QApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
    // Raster windows as in the main program: no GL driver is loaded.
    QApplication::setAttribute(Qt::AA_ForceRasterWidgets);
    QApplication app(argc, argv);
    app.setWindowIcon(QIcon(QStringLiteral(":/image/appIco.png")));
    app.setStyleSheet(sheet(QStringLiteral(":/bare/appstyle.qss")) + QLatin1Char('\n')
                      + sheet(QStringLiteral(":/bare/widgetkit.qss")));
    Dialog dialog;
    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect avail = screen->availableGeometry();
        dialog.move((avail.width() - dialog.width()) / 2, (avail.height() - dialog.height() - 35) / 2);
    }
    dialog.show();
    dialog.activateWindow();
    return app.exec();
}
