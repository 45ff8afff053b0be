#pragma once

#include "ostrel_platform_export.h"

#include <QString>

// Remembered passwords in the desktop keyring (Secret Service through
// QtKeychain). The settings keep only a marker that says "the password is in
// the keyring"; the secret itself never lands in a settings file.
//
// The calls wait for the keyring on a local event loop, so they can be used
// from GUI code that needs the answer at once. GUI thread only.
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
