#pragma once

#include <QString>

// The edition file "version.ini" of the program folder, read directly.
namespace Edition {

// The value of a key of "version.ini"; empty when the file or key is absent.
QString value(const QString &key);
// The edition word is "velmora" in any letter case (the maker's own edition).
bool isMaker();

} // namespace Edition

// Registers the shell's pictures (resources/mainwindow.qrc) once; the shell
// is a static library, so its resources are not registered by themselves.
void initShellResources();
