#pragma once

// What every road on the real Ostrel does first: a program folder pointed at
// the loopback cloud server, the sign-in typed into the dialog, the screen
// found inside its frame, and the screen kept when a road fails.

#include "tests/system/desktop.h"

#include <QImage>
#include <QRect>
#include <QString>

namespace Roads {

// A prepared Ostrel whose cloud address is cloudUrl.
Desktop::Program *prepareOstrel(Desktop &desk, const QString &cloudUrl);
// Types the account into the sign-in dialog and signs in; false without the dialog.
bool signIn(const Desktop &desk, bool lan, const QString &user, const QString &password);
// Whether the LAN window shows its row (0 the first): the row's details button is drawn.
bool lanRowShown(const QImage &window, int row);
// The 800 x 480 screen inside its red frame, in the window's coordinates;
// empty while no frame is shown.
QRect sceneRect(const QImage &window);
// Saves the whole screen under the temporary folder and says where.
void saveScreen(const Desktop &desk, const QString &name);

} // namespace Roads
