// A program that ends through EndSignals and then tears down until told:
// its teardown hangs until a line (or the end) comes on standard input.
//
//   endsignals_program signal|success [slow]
//
// It prints "looping" once its event loop runs and "teardown <code>" with
// the code it will exit with once the loop has quit. While looping it reads
// commands on standard input: "quit" quits the loop, "raise <n>" raises
// signal n and quits at once, before the loop has a turn to read it.
// With "slow" its own quit only prints "quitting"; the loop runs on until
// "quit" comes.
#include "platform/endsignals.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace {
void say(const QByteArray &line)
{
    std::fputs((line + '\n').constData(), stdout);
    std::fflush(stdout);
}

void command(const QByteArray &line)
{
    if (line.startsWith("raise "))
        ::raise(line.mid(6).toInt());
    QCoreApplication::quit();
}
} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const bool signalCode = argc > 1 && qstrcmp(argv[1], "signal") == 0;
    const bool slow = argc > 2 && qstrcmp(argv[2], "slow") == 0;
    std::function<void()> quit;
    if (slow)
        quit = [] { say("quitting"); };
    EndSignals::quitOnEndSignals(signalCode ? EndSignals::ExitCode::Signal : EndSignals::ExitCode::Success, quit);

    QByteArray input;
    QSocketNotifier commands(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&commands, &QSocketNotifier::activated, &app, [&input] {
        char bytes[256];
        const ssize_t n = ::read(STDIN_FILENO, bytes, sizeof bytes);
        if (n <= 0)
            QCoreApplication::quit();
        input.append(bytes, int(qMax<ssize_t>(n, 0)));
        for (int end; (end = input.indexOf('\n')) >= 0; input.remove(0, end + 1))
            command(input.left(end));
    });
    QTimer::singleShot(0, &app, [] { say("looping"); });
    const int code = EndSignals::exitCode(app.exec());
    commands.setEnabled(false);

    say("teardown " + QByteArray::number(code));
    char byte;
    while (::read(STDIN_FILENO, &byte, 1) == 1 && byte != '\n') {
    }
    return code;
}
