#pragma once

class QCoreApplication;

namespace brakovel {

// Installs Qt's own German texts (the dialogs' buttons and labels) on `application`, whatever the
// user's locale: every other word of the program is German too. The translator lives as long as
// the application. False when Qt's translation file is missing; the texts then stay English.
bool LoadGermanQtTexts(QCoreApplication& application);

}  // namespace brakovel
