#pragma once

#include "ostrel_platform_export.h"

#include <QString>

// Remembered passwords in the desktop keyring (Secret Service through
// QtKeychain). The settings keep only a marker that says "the password is in
// the keyring"; the secret itself never lands in a settings file.
//
// Each call runs a nested event loop (a QEventLoop) until the keyring answers
// or the time-out passes, so GUI code gets the answer at once: timers, sockets
// and other slots run meanwhile. Call it from user actions (a dialog's accept),
// never from a slot of a network object or a poller's timer. GUI thread only.
class OSTREL_PLATFORM_EXPORT PasswordStore
{
public:
    PasswordStore() = delete;

    // The settings value that stands for a password kept in the keyring. It
    // holds characters outside the Base64 alphabet, so it is never mistaken
    // for a value of the older Base64 form.
    static QString marker();
    static bool isProtectedValue(const QString &storedValue);

    // Keeps the password under key in the keyring. False (with the reason in
    // error) when no keyring answered; nothing is stored then.
    static bool write(const QString &key, const QString &password, QString *error = nullptr);
    // Reads the password under key. False when the keyring did not answer or
    // holds nothing under that key.
    static bool read(const QString &key, QString *password, QString *error = nullptr);
    // Removes the entry; true also when there was none.
    static bool remove(const QString &key, QString *error = nullptr);

    // The older stored form: Base64 of the UTF-8 bytes, read up to the first
    // zero byte.
    static QString decodeLegacy(const QString &storedValue);

    // The keyring's service name (the application name).
    static QString service();
    // How long one keyring call may take before it counts as not answering.
    static void setTimeout(int msec);
    static int timeout();
};
