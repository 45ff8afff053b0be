// Framed windows and the kit's dialogs on a plain X server, one without a
// compositing manager (an Xvfb of the test's own): the compositor is told
// apart by the owner of its selection, and without one the windows are
// opaque, so the corners of a row's icon button (transparent around its
// picture, as in the device rows) and of the message boxes and the progress
// dialog are not black on the screen.

#include "widgets/kit/compositing.h"
#include "widgets/kit/messagebox.h"
#include "widgets/kit/progressdialog.h"
#include "widgets/kit/widget.h"

#include "tests/support/fixture.h"
#include "tests/support/guitest.h"
#include "tests/widgets/kit/xserver.h"

#include <QApplication>
#include <QFile>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <xcb/xcb.h>

#include <cstdlib>

static const TestSupport::Fixture fixture;

namespace {

using TestSupport::isBlack;
using TestSupport::screenPixel;

QString g_startError;

// Takes the compositing manager's selection of screen 0, as a compositor does.
class SelectionOwner
{
public:
    SelectionOwner()
    {
        m_c = xcb_connect(nullptr, nullptr);
        const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data;
        m_window = xcb_generate_id(m_c);
        xcb_create_window(m_c, XCB_COPY_FROM_PARENT, m_window, screen->root, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
        const char name[] = "_NET_WM_CM_S0";
        xcb_intern_atom_reply_t *atom =
            xcb_intern_atom_reply(m_c, xcb_intern_atom(m_c, 0, sizeof name - 1, name), nullptr);
        xcb_set_selection_owner(m_c, m_window, atom->atom, XCB_CURRENT_TIME);
        std::free(atom);
        std::free(xcb_get_input_focus_reply(m_c, xcb_get_input_focus(m_c), nullptr)); // a round trip
    }
    ~SelectionOwner() { xcb_disconnect(m_c); }

private:
    xcb_connection_t *m_c = nullptr;
    xcb_window_t m_window = 0;
};

} // namespace

class tst_PlainDisplay : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void compositorToldApartBySelectionOwner();
    void rowIconCornerIsNotBlack();
    void dialogCornersAreNotBlack_data();
    void dialogCornersAreNotBlack();
};

void tst_PlainDisplay::initTestCase()
{
    QVERIFY2(g_startError.isEmpty(), qPrintable(g_startError));
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
}

void tst_PlainDisplay::cleanup()
{
    Compositing::clearOverride();
    for (QWidget *w : QApplication::topLevelWidgets())
        w->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void tst_PlainDisplay::compositorToldApartBySelectionOwner()
{
    QVERIFY(!Compositing::isActive());
    {
        SelectionOwner compositor;
        QVERIFY(Compositing::isActive());
    }
    // The owner's connection is gone: so is the selection.
    QTRY_VERIFY(!Compositing::isActive());
    Compositing::setOverride(true);
    QVERIFY(Compositing::isActive());
    Compositing::clearOverride();
    QVERIFY(!Compositing::isActive());
}

// A window built as the main windows are: a form, then the frame with its
// shadow; in it a row with an icon button drawn as the device rows draw
// theirs (42 x 42 picture with transparent corners, transparent button).
class RowWindow : public Widget
{
public:
    RowWindow()
    {
        setStyleSheet(QStringLiteral("QToolButton{border: none; border-image: none; background: transparent;}"));
        auto *layout = new QHBoxLayout(this);
        icon = new QToolButton(this);
        icon->setObjectName(QStringLiteral("toolButtonShow"));
        QImage picture(42, 42, QImage::Format_ARGB32_Premultiplied);
        picture.fill(Qt::transparent);
        QPainter painter(&picture);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(QColor(25, 129, 255));
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(QRectF(4, 4, 34, 34));
        painter.end();
        icon->setIcon(QIcon(QPixmap::fromImage(picture)));
        icon->setIconSize(QSize(42, 42));
        icon->setMinimumSize(45, 45);
        layout->addWidget(icon);
        layout->addStretch();
        resize(382, 200);
        setupFrame(0, true, true, true, true);
    }
    QToolButton *icon = nullptr;
};

void tst_PlainDisplay::rowIconCornerIsNotBlack()
{
    RowWindow window;
    QVERIFY(!window.testAttribute(Qt::WA_TranslucentBackground));
    window.show(false, false, Widget::Plain);
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QToolButton *icon = window.icon;
    // The window's own corner, in its shadow, and the icon's corners.
    QTRY_VERIFY2_WITH_TIMEOUT(!isBlack(screenPixel(&window, QPoint(1, 1))),
                              qPrintable(screenPixel(&window, QPoint(1, 1)).name()), 10000);
    for (const QPoint &corner : {QPoint(1, 1), QPoint(icon->width() - 2, 1), QPoint(1, icon->height() - 2)}) {
        QTRY_VERIFY2_WITH_TIMEOUT(!isBlack(screenPixel(icon, corner)),
                                  qPrintable(screenPixel(icon, corner).name()), 10000);
    }
    // The picture itself is on the screen: the probe looks at the window.
    QTRY_COMPARE_WITH_TIMEOUT(screenPixel(icon, QPoint(icon->width() / 2, icon->height() / 2)), QColor(25, 129, 255),
                              10000);
}

// The kit's dialogs in the kit's style: the window's corners (in its shadow)
// and a point of its body left of its contents. The error box comes up as the program opens it, as
// a modal dialog of its own.
void tst_PlainDisplay::dialogCornersAreNotBlack_data()
{
    QTest::addColumn<int>("kind");
    QTest::newRow("message box") << 0;
    QTest::newRow("错误 box, modal") << 1;
    QTest::newRow("progress dialog") << 2;
}

void tst_PlainDisplay::dialogCornersAreNotBlack()
{
    QFETCH(int, kind);
    auto probe = [](QWidget *dialog) {
        QVERIFY(!dialog->testAttribute(Qt::WA_TranslucentBackground));
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        for (const QPoint &at : {QPoint(1, 1), QPoint(dialog->width() - 2, 1), QPoint(1, dialog->height() - 2),
                                 QPoint(dialog->width() - 2, dialog->height() - 2),
                                 QPoint(12, dialog->height() / 2)}) {
            QTRY_VERIFY2_WITH_TIMEOUT(!isBlack(screenPixel(dialog, at)),
                                      qPrintable(QStringLiteral("%1,%2: %3")
                                                     .arg(at.x())
                                                     .arg(at.y())
                                                     .arg(screenPixel(dialog, at).name())),
                                      10000);
        }
    };
    if (kind == 1) {
        TestSupport::ModalAnswerer answers(60000);
        answers.expect([&probe](QWidget *w) {
            probe(w);
            static_cast<QDialog *>(w)->reject();
        });
        QTimer::singleShot(0, [] { MessageBox::error(QStringLiteral("连接失败")); });
        QVERIFY(answers.wait());
        return;
    }
    Widget *dialog = nullptr;
    if (kind == 0)
        dialog = new MessageBox(QStringLiteral("提示内容"), nullptr, QStringLiteral("Tip"));
    else
        dialog = new ProgressDialog(QStringLiteral("下载"), 0, 100);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->show(false, false, Widget::Plain);
    probe(dialog);
}

int main(int argc, char **argv)
{
    TestSupport::XServer server;
    server.startForQt(&g_startError);
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    // The kit's look as the program applies it.
    QFile style(QStringLiteral(OSTREL_SOURCE_DIR "/resources/style/widgetkit.qss"));
    if (!style.open(QIODevice::ReadOnly))
        qFatal("no style sheet");
    app.setStyleSheet(QString::fromUtf8(style.readAll()));
    tst_PlainDisplay test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_plaindisplay.moc"
