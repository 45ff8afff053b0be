/*
 * Puts programs on a private X display and drives them from outside, as a user at the screen
 * would. start() must succeed first: it fills m_display and m_bus, from which the environment of
 * each launched program is built; startWindowManager() may follow. A program then goes through
 * prepare(), run() and stop(), in folders of its own under the temporary root. Windows are found
 * by title and driven with xdotool, while stacking order and pixels are read over short xcb
 * connections. When bringing up the display or its services fails, the reason is left in m_skip.
 * The counting functions at the end judge the pictures that grab() and screenshot() return.
 */
#include "tests/system/desktop.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace {

// Counts the zero bits below the mask's lowest set bit, so that a masked colour can be shifted
// down to start at bit 0: 0xff0000 gives 16, 0x00ff00 gives 8. An empty mask gives 0; without the
// first test in the loop it would never end.
int maskShift(quint32 mask)
{
    int shift = 0;
    while (mask && !(mask & 1)) {
        mask >>= 1;
        ++shift;
    }
    return shift;
}

QString binDir()
{
    return QStringLiteral(OSTREL_BIN_DIR);
}

// A server of another mount namespace (its own /tmp) may hold the display's
// abstract socket, which clients try first; Xvfb cannot be kept off it.
bool abstractSocketTaken(int display)
{
    QFile table(QStringLiteral("/proc/net/unix"));
    if (!table.open(QIODevice::ReadOnly))
        return false;
    // The table shows an abstract name with a leading "@" as the last column. The line end belongs
    // to the search text: without it display 9 would be found in the line of display 91.
    const QByteArray name = " @/tmp/.X11-unix/X" + QByteArray::number(display) + '\n';
    return table.readAll().contains(name);
}

// A top-level window as the X server stacks it.
struct TopWindow
{
    qulonglong id = 0;
    // In root window coordinates, the border included.
    QRect rect;
    bool popup = false; // override-redirect: not managed, as menus and lists are
};

// The mapped children of the root window, bottom first.
QList<TopWindow> topWindows(const QString &display)
{
    QList<TopWindow> list;
    int number = 0;
    // xcb_connect returns an object even when it fails, so it is checked with
    // xcb_connection_has_error and still has to be disconnected. The number it fills in is the
    // screen named by the display string, 0 for ":91".
    xcb_connection_t *c = xcb_connect(display.toLocal8Bit().constData(), &number);
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return list;
    }
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; i < number && it.rem; ++i)
        xcb_screen_next(&it);
    xcb_query_tree_reply_t *tree = xcb_query_tree_reply(c, xcb_query_tree(c, it.data->root), nullptr);
    if (tree) {
        // The array lies inside the reply, so tree may be freed only after the last use of
        // children.
        const xcb_window_t *children = xcb_query_tree_children(tree);
        const int count = xcb_query_tree_children_length(tree);
        QList<xcb_get_window_attributes_cookie_t> attributes;
        QList<xcb_get_geometry_cookie_t> geometries;
        // All requests go out before the first answer is read. The list then costs about one round
        // trip, not two for each window, which matters because callers poll it.
        for (int i = 0; i < count; ++i) {
            attributes.append(xcb_get_window_attributes(c, children[i]));
            geometries.append(xcb_get_geometry(c, children[i]));
        }
        for (int i = 0; i < count; ++i) {
            xcb_get_window_attributes_reply_t *a = xcb_get_window_attributes_reply(c, attributes.at(i), nullptr);
            xcb_get_geometry_reply_t *g = xcb_get_geometry_reply(c, geometries.at(i), nullptr);
            // A window can vanish between the tree query and these requests; its replies are then
            // null and it is left out.
            if (a && g && a->map_state == XCB_MAP_STATE_VIEWABLE) {
                TopWindow w;
                w.id = children[i];
                // X reports the size without the border, but the position of the border's outer
                // corner. A window 100 wide with a border of 1 therefore covers 102 pixels.
                w.rect = QRect(g->x, g->y, g->width + 2 * g->border_width, g->height + 2 * g->border_width);
                w.popup = a->override_redirect;
                list.append(w);
            }
            std::free(a);
            std::free(g);
        }
    }
    std::free(tree);
    xcb_disconnect(c);
    return list;
}

// Whether a window manager runs on the display: the root window's
// _NET_SUPPORTING_WM_CHECK names a window.
bool managed(const QString &display)
{
    int number = 0;
    xcb_connection_t *c = xcb_connect(display.toLocal8Bit().constData(), &number);
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return false;
    }
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; i < number && it.rem; ++i)
        xcb_screen_next(&it);
    const char name[] = "_NET_SUPPORTING_WM_CHECK";
    // The 1 asks for the atom only if it already exists. If no client has ever named it, no window
    // manager can have set the property, and the answer is XCB_ATOM_NONE.
    xcb_intern_atom_reply_t *atom = xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, sizeof(name) - 1, name), nullptr);
    bool found = false;
    if (atom && atom->atom != XCB_ATOM_NONE) {
        xcb_get_property_reply_t *property = xcb_get_property_reply(
            c, xcb_get_property(c, 0, it.data->root, atom->atom, XCB_ATOM_WINDOW, 0, 1), nullptr);
        // The length is in bytes: one window id takes 4, a missing property or one of another type
        // gives 0.
        found = property && xcb_get_property_value_length(property) >= 4;
        std::free(property);
    }
    std::free(atom);
    xcb_disconnect(c);
    return found;
}

} // namespace

Desktop::Desktop() = default;

// Ends the programs before the servers they are connected to, then the window manager, the bus
// and, last, the display.
Desktop::~Desktop()
{
    for (Program *program : m_programs) {
        stop(program);
        delete program->process;
        delete program;
    }
    for (QProcess *p : {&m_wm, &m_dbus, &m_xvfb}) {
        if (p->state() != QProcess::NotRunning) {
            p->terminate();
            // A server asked to terminate can still remove its own files, such as the display's
            // lock and socket under /tmp; it is killed only if it has not ended within 5 seconds.
            if (!p->waitForFinished(5000)) {
                p->kill();
                p->waitForFinished(2000);
            }
        }
    }
}

// Brings up the display, then the session bus, then the keyring, which needs the bus address. On
// false, m_skip holds the reason.
bool Desktop::start()
{
    const QStringList tools{"Xvfb", "xdotool", "dbus-daemon", "gnome-keyring-daemon"};
    for (const QString &t : tools) {
        if (QStandardPaths::findExecutable(t).isEmpty()) {
            m_skip = t + QStringLiteral(" is not installed (scripts/deps.sh installs it)");
            return false;
        }
    }
    if (!m_root.isValid()) {
        m_skip = QStringLiteral("no temporary folder");
        return false;
    }
    // A free display number: no socket and no lock file. Another server
    // may take the same number at the same time; the display is ours only
    // once its lock file names our server (the other one's socket would
    // otherwise pass for ours while our server exits).
    for (int n = 91; n < 190 && m_display.isEmpty(); ++n) {
        const QString socket = QStringLiteral("/tmp/.X11-unix/X%1").arg(n);
        const QString lock = QStringLiteral("/tmp/.X%1-lock").arg(n);
        if (QFileInfo::exists(socket) || QFileInfo::exists(lock) || abstractSocketTaken(n))
            continue;
        m_xvfb.setProcessChannelMode(QProcess::MergedChannels);
        // Appended, so the log keeps the output of every attempt, not just the last.
        m_xvfb.setStandardOutputFile(m_root.filePath(QStringLiteral("xvfb.log")), QIODevice::Append);
        // -noreset: by default the server resets when its last client goes,
        // and a program that connects meanwhile cannot ("could not connect
        // to display"); between two roads nothing may be connected.
        m_xvfb.start(QStringLiteral("Xvfb"), {QStringLiteral(":%1").arg(n), "-screen", "0", "1600x1000x24",
                                              "-noreset", "-nolisten", "tcp"});
        if (!m_xvfb.waitForStarted(30000))
            continue;
        const QByteArray pid = QByteArray::number(m_xvfb.processId());
        auto ours = [&] {
            QFile file(lock);
            // The lock file holds the process id padded with spaces and ended by a newline, hence
            // the trimming before the comparison.
            return QFileInfo::exists(socket) && file.open(QIODevice::ReadOnly) && file.readAll().trimmed() == pid;
        };
        // The wait also ends when the server exits, so a display number lost to another server
        // does not cost the full 30 seconds.
        QTest::qWaitFor([&] { return ours() || m_xvfb.state() == QProcess::NotRunning; }, 30000);
        // Checked afresh, because the wait may have ended through an exit or the timeout. A server
        // that runs without holding the lock is killed below, since m_xvfb must be idle before it
        // can start on the next number.
        if (m_xvfb.state() == QProcess::Running && ours())
            m_display = QStringLiteral(":%1").arg(n);
        else if (m_xvfb.state() != QProcess::NotRunning) {
            m_xvfb.kill();
            m_xvfb.waitForFinished(2000);
        }
    }
    if (m_display.isEmpty()) {
        m_skip = QStringLiteral("Xvfb did not start on any free display");
        return false;
    }
    // The session bus and the keyring: the secret store of the programs.
    m_dbus.start(QStringLiteral("dbus-daemon"), {"--session", "--nofork", "--nopidfile", "--print-address=1"});
    if (!m_dbus.waitForStarted(30000) || !QTest::qWaitFor([&] { return m_dbus.canReadLine(); }, 30000)) {
        m_skip = QStringLiteral("the session bus did not start");
        return false;
    }
    m_bus = QString::fromLocal8Bit(m_dbus.readLine()).trimmed();
    // Folders of its own keep the keyring away from the one of the user who runs the tests.
    QDir().mkpath(m_root.filePath(QStringLiteral("keyring/data")));
    QDir().mkpath(m_root.filePath(QStringLiteral("keyring/runtime")));
    // A runtime folder must be open to its owner alone.
    QFile::setPermissions(m_root.filePath(QStringLiteral("keyring/runtime")),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QProcess keyring;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_bus);
    env.insert(QStringLiteral("XDG_DATA_HOME"), m_root.filePath(QStringLiteral("keyring/data")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_root.filePath(QStringLiteral("keyring/runtime")));
    keyring.setProcessEnvironment(env);
    keyring.start(QStringLiteral("gnome-keyring-daemon"), {"--unlock", "--components=secrets"});
    keyring.write("ostrel-test");
    // With --unlock the daemon reads the password up to the end of its input, so it would wait on
    // without this close.
    keyring.closeWriteChannel();
    // The daemon moves to the background by itself. The process started here ends once that is
    // done, and its exit code tells whether it worked.
    if (!keyring.waitForFinished(30000) || keyring.exitCode() != 0) {
        m_skip = QStringLiteral("the keyring did not start on the private session bus");
        return false;
    }
    return true;
}

// Optional, and only after start(), whose display and bus it uses. On false, m_skip holds the
// reason.
bool Desktop::startWindowManager()
{
    if (m_display.isEmpty()) {
        m_skip = QStringLiteral("no display for the window manager");
        return false;
    }
    if (QStandardPaths::findExecutable(QStringLiteral("openbox")).isEmpty()) {
        m_skip = QStringLiteral("openbox is not installed (scripts/deps.sh installs it)");
        return false;
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), m_display);
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_bus);
    // Home and configuration point into the temporary folder, so the user's own openbox settings
    // cannot change how windows are placed or focused.
    env.insert(QStringLiteral("HOME"), m_root.filePath(QStringLiteral("wm")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_root.filePath(QStringLiteral("wm/config")));
    QDir().mkpath(m_root.filePath(QStringLiteral("wm/config")));
    m_wm.setProcessEnvironment(env);
    m_wm.setProcessChannelMode(QProcess::MergedChannels);
    m_wm.setStandardOutputFile(m_root.filePath(QStringLiteral("openbox.log")), QIODevice::Append);
    m_wm.start(QStringLiteral("openbox"), QStringList());
    // It manages the screen once the root window names its check window.
    const bool up = m_wm.waitForStarted(30000) && QTest::qWaitFor([&] {
        return m_wm.state() != QProcess::Running || managed(m_display);
    }, TestSupport::StateWaitMs);
    if (!up || m_wm.state() != QProcess::Running) {
        m_skip = QStringLiteral("openbox did not start on the display");
        return false;
    }
    return true;
}

// Lays out a fresh set of folders and copies the executable into it, from source or, when that is
// empty, from the build's binary folder. The Desktop owns the returned Program and deletes it in
// its destructor; callers must not.
Desktop::Program *Desktop::prepare(const QString &executable, const QString &source)
{
    auto *program = new Program;
    // Added before the folder name is built, so the count in the name starts at 1. Two programs
    // prepared from the same executable get "name-1" and "name-2" and share no files.
    m_programs.append(program);
    program->name = executable;
    const QString base = m_root.filePath(QStringLiteral("%1-%2").arg(executable).arg(m_programs.size()));
    program->folder = base + QStringLiteral("/program");
    program->settings = base + QStringLiteral("/config");
    program->home = base + QStringLiteral("/home");
    program->working = base + QStringLiteral("/work");
    for (const QString &dir : {program->folder, program->settings, program->home, program->working,
                               base + QStringLiteral("/runtime"), base + QStringLiteral("/data")})
        QDir().mkpath(dir);
    QFile::setPermissions(base + QStringLiteral("/runtime"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // A copy, not a link: the program folder is where the executable really lies.
    QFile::copy(source.isEmpty() ? binDir() + QLatin1Char('/') + executable : source, program->folder + QLatin1Char('/') + executable);
    return program;
}

// The system environment with every path that could lead to the user's own files redirected.
// Programs share the display and the bus, and so the keyring, but not their settings, data or
// home.
QProcessEnvironment Desktop::environment(const Program *program) const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The parent of the program folder, where prepare() put "runtime" and "data" beside it.
    const QString base = QFileInfo(program->folder).absolutePath();
    env.insert(QStringLiteral("DISPLAY"), m_display);
    // Keeps Qt on the X display even when the tests are run from a Wayland session.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_bus);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), program->settings);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), base + QStringLiteral("/runtime"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), base + QStringLiteral("/data"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), base + QStringLiteral("/data/cache"));
    env.insert(QStringLiteral("HOME"), program->home);
    env.remove(QStringLiteral("QT_LOGGING_TO_CONSOLE"));
    // An inherited scale would move everything the tests click on: at 2, a button at (10, 10)
    // would lie at (20, 20).
    env.remove(QStringLiteral("QT_SCALE_FACTOR"));
    return env;
}

bool Desktop::run(Program *program, const QStringList &arguments)
{
    if (!program->process)
        program->process = new QProcess;
    QProcess *process = program->process;
    process->setProcessEnvironment(environment(program));
    process->setWorkingDirectory(program->working);
    process->setProcessChannelMode(QProcess::MergedChannels);
    process->setStandardOutputFile(QFileInfo(program->folder).absolutePath() + QStringLiteral("/output.txt"),
                                   QIODevice::Append);
    process->start(program->folder + QLatin1Char('/') + program->name, arguments);
    return process->waitForStarted(10000);
}

// Kills at once, so the program gets no chance to save or ask anything. Does nothing for a null,
// never started or already ended program.
void Desktop::stop(Program *program)
{
    if (!program || !program->process || program->process->state() == QProcess::NotRunning)
        return;
    program->process->kill();
    program->process->waitForFinished(5000);
}

// Runs a command on the private display and blocks until it ends. An empty result can mean no
// output, a command that could not start or one that was killed at the timeout; the exit code is
// not looked at.
QByteArray Desktop::tool(const QString &program, const QStringList &arguments, int timeoutMs) const
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), m_display);
    process.setProcessEnvironment(env);
    process.start(program, arguments);
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished(1000);
        return QByteArray();
    }
    return process.readAllStandardOutput();
}

QList<qulonglong> Desktop::windows(const QString &pattern) const
{
    QList<qulonglong> list;
    const QByteArray out = tool(QStringLiteral("xdotool"), {"search", "--onlyvisible", "--name", pattern});
    for (const QByteArray &line : out.split('\n')) {
        bool ok = false;
        const qulonglong id = line.trimmed().toULongLong(&ok);
        // xdotool matches titles by its own rules and ignores case, so the title is read again and
        // matched here with case. The pattern has to be valid for both.
        if (ok && QRegularExpression(pattern).match(windowName(id)).hasMatch())
            list.append(id);
    }
    return list;
}

// Searches again until a title matches, and returns 0 at the timeout. Of several matches it takes
// the last one listed.
qulonglong Desktop::waitForWindow(const QString &pattern, int timeoutMs) const
{
    qulonglong found = 0;
    QTest::qWaitFor(
        [&] {
            const QList<qulonglong> list = windows(pattern);
            found = list.isEmpty() ? 0 : list.last();
            return found != 0;
        },
        timeoutMs);
    return found;
}

// Finding the window and giving it the focus each get the full timeout, so 5000 can take about 10
// seconds. The result is 0 if either fails, even when the window is there.
qulonglong Desktop::waitForDialog(const QString &pattern, int timeoutMs) const
{
    const qulonglong window = waitForWindow(pattern, timeoutMs);
    return window && focus(window, timeoutMs) ? window : 0;
}

bool Desktop::waitGone(const QString &pattern, int timeoutMs) const
{
    return QTest::qWaitFor([&] { return windows(pattern).isEmpty(); }, timeoutMs);
}

// Climbs from a window to its ancestor directly below the root. A window manager puts a program's
// window inside a frame, and only the frame appears in topWindows(); without a manager the window
// itself usually comes back. If a query fails, the climb ends at the last window reached.
qulonglong Desktop::topLevelOf(qulonglong window) const
{
    int number = 0;
    xcb_connection_t *c = xcb_connect(m_display.toLocal8Bit().constData(), &number);
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return window;
    }
    xcb_window_t current = xcb_window_t(window);
    // A frame's parent is the root; a window is never nested deeper than a few frames.
    for (int depth = 0; depth < 8; ++depth) {
        xcb_query_tree_reply_t *tree = xcb_query_tree_reply(c, xcb_query_tree(c, current), nullptr);
        if (!tree)
            break;
        // Both values are taken from the reply before it is freed. The root itself has no parent,
        // so it ends the climb too.
        const bool top = tree->parent == tree->root || tree->parent == XCB_WINDOW_NONE;
        const xcb_window_t parent = tree->parent;
        std::free(tree);
        if (top)
            break;
        current = parent;
    }
    xcb_disconnect(c);
    return current;
}

// The list runs from the bottom up, so walking it backwards meets the uppermost window first.
// Gives a top-level id, a frame where there is one, or 0 where only the root shows.
qulonglong Desktop::windowAt(const QPoint &point) const
{
    const QList<TopWindow> list = topWindows(m_display);
    for (auto it = list.crbegin(); it != list.crend(); ++it) {
        if (it->rect.contains(point))
            return it->id;
    }
    return 0;
}

// The override-redirect windows that reach onto the screen, bottom first. One at x -100 and 10
// wide has its right edge at -91 and is dropped.
QList<qulonglong> Desktop::popups() const
{
    QList<qulonglong> list;
    for (const TopWindow &w : topWindows(m_display)) {
        // A window manager's own mapped window (openbox's check window) lies off the screen.
        if (w.popup && w.rect.right() >= 0 && w.rect.bottom() >= 0)
            list.append(w.id);
    }
    return list;
}

// The caller takes popups() before the action that opens something and passes it as before, so
// lists already open are not mistaken for the new one. Returns 0 at the timeout.
qulonglong Desktop::waitForPopup(const QList<qulonglong> &before, int timeoutMs) const
{
    qulonglong found = 0;
    QTest::qWaitFor(
        [&] {
            for (qulonglong popup : popups()) {
                // The loop runs on after a hit: with several new popups the uppermost, listed
                // last, is the result.
                if (!before.contains(popup))
                    found = popup;
            }
            return found != 0;
        },
        timeoutMs);
    return found;
}

qulonglong Desktop::focusedWindow() const
{
    return tool(QStringLiteral("xdotool"), {"getwindowfocus"}).trimmed().toULongLong();
}

// Turns a point in the window into a screen point and waits until a click there would arrive: a
// window at (100, 50) and the point (10, 5) give (110, 55). If the spot stays covered it only
// warns, and the point is returned all the same.
QPoint Desktop::reach(qulonglong window, int x, int y) const
{
    const QPoint point = geometry(window).topLeft() + QPoint(x, y);
    const qulonglong frame = topLevelOf(window);
    // A dialog still over the spot, or not yet gone, would take the click.
    const bool reached = QTest::qWaitFor(
        [&] {
            // windowAt() answers with top-level ids, so the comparison is with the frame, not the
            // window. A popup over the spot is accepted as well, since an open menu or list may be
            // what is to be clicked.
            const qulonglong top = windowAt(point);
            return top == frame || popups().contains(top);
        },
        TestSupport::StateWaitMs);
    if (!reached)
        qWarning("another window covers the point (%d, %d) of window %llu", x, y, window);
    return point;
}

QString Desktop::windowName(qulonglong window) const
{
    return QString::fromUtf8(tool(QStringLiteral("xdotool"), {"getwindowname", QString::number(window)})).trimmed();
}

// Reads the "X=10" style lines of --shell into a map. Values missing from the output come out as
// 0.
QRect Desktop::geometry(qulonglong window) const
{
    const QByteArray out = tool(QStringLiteral("xdotool"), {"getwindowgeometry", "--shell", QString::number(window)});
    QMap<QByteArray, int> values;
    for (const QByteArray &line : out.split('\n')) {
        const int eq = line.indexOf('=');
        if (eq > 0)
            values.insert(line.left(eq), line.mid(eq + 1).toInt());
    }
    return QRect(values.value("X"), values.value("Y"), values.value("WIDTH"), values.value("HEIGHT"));
}

// The point is relative to the window, and button is an X button number: 1 left, 3 right. The
// pause after the move lets the program see the pointer arrive before the press, the last one lets
// it react.
void Desktop::click(qulonglong window, int x, int y, int button) const
{
    const QPoint at = reach(window, x, y);
    tool(QStringLiteral("xdotool"), {"mousemove", QString::number(at.x()), QString::number(at.y())});
    QTest::qWait(80);
    tool(QStringLiteral("xdotool"), {"click", QString::number(button)});
    QTest::qWait(150);
}

void Desktop::doubleClick(qulonglong window, int x, int y) const
{
    const QPoint at = reach(window, x, y);
    tool(QStringLiteral("xdotool"), {"mousemove", QString::number(at.x()), QString::number(at.y())});
    QTest::qWait(80);
    // Both clicks come from one command, 80 ms apart. Two calls of click() would put their waits
    // and process starts between the presses, and the program might see two single clicks.
    tool(QStringLiteral("xdotool"), {"click", "--repeat", "2", "--delay", "80", "1"});
    QTest::qWait(150);
}

// The text goes to whichever window has the focus, so focus the right one first. At 25 ms a
// character, 1200 characters already take the 30 seconds after which the command is killed.
void Desktop::type(const QString &text) const
{
    tool(QStringLiteral("xdotool"), {"type", "--delay", "25", text}, 30000);
    QTest::qWait(100);
}

bool Desktop::focus(qulonglong window, int timeoutMs) const
{
    // A window manager raises and focuses the window it is asked to activate.
    if (hasWindowManager())
        tool(QStringLiteral("xdotool"), {"windowactivate", QString::number(window)});
    else
        tool(QStringLiteral("xdotool"), {"windowraise", QString::number(window)});
    // Asked again while it has not taken it: the program may still be placing the window.
    return QTest::qWaitFor(
        [&] {
            if (focusedWindow() == window)
                return true;
            tool(QStringLiteral("xdotool"), {"windowfocus", QString::number(window)});
            return false;
        },
        timeoutMs);
}

// Takes xdotool key names, with modifiers joined as in "ctrl+s", and sends them to the focused
// window.
void Desktop::key(const QString &keys) const
{
    tool(QStringLiteral("xdotool"), {"key", keys});
    QTest::qWait(100);
}

// The root window's own pixels, as the X server composes them for the
// screen. xwd -root is not used: with windows of a colormap other than the
// screen's default (Qt gives every window one of its own) it writes their
// regions as black when they overlap. Only the area asked for is read, so a
// probe that grabs a window again and again stays cheap.
QImage Desktop::rootPixels(const QRect &area) const
{
    int number = 0;
    xcb_connection_t *c = xcb_connect(m_display.toLocal8Bit().constData(), &number);
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return QImage();
    }
    const xcb_setup_t *setup = xcb_get_setup(c);
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(setup);
    for (int i = 0; i < number && it.rem; ++i)
        xcb_screen_next(&it);
    const xcb_screen_t *screen = it.data;
    const xcb_visualtype_t *visual = nullptr;
    // Looks up the root window's visual, whose masks tell which bits of a pixel are red, green and
    // blue. It points into the connection's setup data and is valid only until the disconnect.
    for (xcb_depth_iterator_t d = xcb_screen_allowed_depths_iterator(screen); d.rem && !visual; xcb_depth_next(&d)) {
        for (xcb_visualtype_iterator_t v = xcb_depth_visuals_iterator(d.data); v.rem; xcb_visualtype_next(&v)) {
            if (v.data->visual_id == screen->root_visual) {
                visual = v.data;
                break;
            }
        }
    }
    // The storage size can differ from the colour depth: pixels of depth 24 commonly take 32 bits.
    int bitsPerPixel = 0;
    for (xcb_format_iterator_t f = xcb_setup_pixmap_formats_iterator(setup); f.rem; xcb_format_next(&f)) {
        if (f.data->depth == screen->root_depth)
            bitsPerPixel = f.data->bits_per_pixel;
    }
    const QRect whole(0, 0, screen->width_in_pixels, screen->height_in_pixels);
    const QRect wanted = area.isNull() ? whole : area;
    // Outside the screen the picture is black, as a copy of the screen's would be.
    QImage image(wanted.size(), QImage::Format_RGB32);
    image.fill(Qt::black);
    // The server refuses a request that reaches beyond the screen, so only the visible part is
    // asked for.
    const QRect r = wanted.intersected(whole);
    xcb_get_image_reply_t *reply = nullptr;
    if (!r.isEmpty()) {
        reply = xcb_get_image_reply(c,
                                    xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, screen->root, int16_t(r.x()),
                                                  int16_t(r.y()), uint16_t(r.width()), uint16_t(r.height()), ~0u),
                                    nullptr);
    }
    if (reply && visual && (bitsPerPixel == 24 || bitsPerPixel == 32)) {
        const int bytesPerPixel = bitsPerPixel / 8;
        // Rows may be padded, so their length comes from the data, not the width: 3 pixels of 3
        // bytes are 9 bytes but fill 12 when rows are padded to 32 bits.
        const qint64 bytesPerLine = xcb_get_image_data_length(reply) / r.height();
        const bool msbFirst = setup->image_byte_order == XCB_IMAGE_ORDER_MSB_FIRST;
        const quint32 masks[3] = {visual->red_mask, visual->green_mask, visual->blue_mask};
        // A row shorter than its pixels would make fromPixels() read past the end of the reply.
        if (bytesPerLine >= qint64(r.width()) * bytesPerPixel) {
            const QImage part = fromPixels(xcb_get_image_data(reply), r.width(), r.height(), bytesPerLine,
                                           bytesPerPixel, msbFirst, masks);
            // Where the visible part belongs in the picture: for an area starting at x -20 the
            // first 20 columns stay black and the copy begins at column 20.
            const QPoint at = r.topLeft() - wanted.topLeft();
            for (int y = 0; y < part.height(); ++y)
                std::memcpy(image.scanLine(at.y() + y) + 4 * at.x(), part.constScanLine(y), 4 * size_t(part.width()));
        }
    } else if (!r.isEmpty()) {
        // A null image tells a failed read apart from an area that is merely black.
        image = QImage();
    }
    std::free(reply);
    xcb_disconnect(c);
    return image;
}

QImage Desktop::screenshot() const
{
    return rootPixels(QRect());
}

// Cuts the window's area out of the screen, so anything lying over the window is in the picture
// too.
QImage Desktop::grab(qulonglong window) const
{
    return rootPixels(geometry(window));
}

// Builds each pixel's value from its bytes and then picks the colours out by mask. With the low
// byte first, the bytes 10 20 30 (hex) make 0x302010; masks of 0xff0000, 0xff00 and 0xff give red
// 0x30, green 0x20, blue 0x10. The masks should be 8 bits wide, as the values are not scaled.
QImage Desktop::fromPixels(const uchar *bytes, int width, int height, qint64 bytesPerLine, int bytesPerPixel,
                           bool msbFirst, const quint32 masks[3])
{
    QImage image(width, height, QImage::Format_RGB32);
    const int shifts[3] = {maskShift(masks[0]), maskShift(masks[1]), maskShift(masks[2])};
    for (int y = 0; y < height; ++y) {
        const uchar *row = bytes + bytesPerLine * y;
        auto *out = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const uchar *p = row + x * bytesPerPixel;
            quint32 v = 0;
            for (int b = 0; b < bytesPerPixel; ++b)
                v |= quint32(p[b]) << (msbFirst ? 8 * (bytesPerPixel - 1 - b) : 8 * b);
            out[x] = qRgb(int((v & masks[0]) >> shifts[0]), int((v & masks[1]) >> shifts[1]),
                          int((v & masks[2]) >> shifts[2]));
        }
    }
    return image;
}

// Counts the pixels whose three channels each lie within tolerance of the colour, both ends
// included: red 200 with tolerance 10 accepts 190 to 210, and 0 asks for the exact colour.
int countColour(const QImage &image, const QRect &rect, QRgb colour, int tolerance)
{
    int count = 0;
    // Clipped because pixel() must not be asked for a point outside the image. A null image leaves
    // nothing to loop over and gives 0.
    const QRect r = rect.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y) {
        for (int x = r.left(); x <= r.right(); ++x) {
            const QRgb p = image.pixel(x, y);
            if (qAbs(qRed(p) - qRed(colour)) <= tolerance && qAbs(qGreen(p) - qGreen(colour)) <= tolerance
                && qAbs(qBlue(p) - qBlue(colour)) <= tolerance)
                ++count;
        }
    }
    return count;
}

namespace {

// The shared loop of countBlue() and countRed(). The test is a plain function pointer, so a lambda
// passed here cannot capture anything.
int countWhere(const QImage &image, const QRect &rect, bool (*test)(QRgb))
{
    int count = 0;
    const QRect r = rect.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y) {
        for (int x = r.left(); x <= r.right(); ++x)
            count += test(image.pixel(x, y)) ? 1 : 0;
    }
    return count;
}

} // namespace

// Blue must be strong and well above red: (70, 110, 220) counts, white does not, as its channels
// are equal. Green is not looked at, so cyan counts as well.
int countBlue(const QImage &image, const QRect &rect)
{
    return countWhere(image, rect, [](QRgb p) { return qBlue(p) > 150 && qBlue(p) > qRed(p) + 60; });
}

// Red must stand out from both other channels: (200, 60, 40) counts, while the orange (255, 180,
// 0) does not, because 255 is not above 180 + 80.
int countRed(const QImage &image, const QRect &rect)
{
    return countWhere(image, rect,
                      [](QRgb p) { return qRed(p) > 170 && qRed(p) > qGreen(p) + 80 && qRed(p) > qBlue(p) + 60; });
}
