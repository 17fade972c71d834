#include "platform/qt/QtTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QString>
#include <QTranslator>

namespace brakovel {

bool LoadGermanQtTexts(QCoreApplication& application) {
  auto* translator = new QTranslator(&application);
  // qtbase_de.qm, from Debian's qt6-translations-l10n, where Qt itself looks for its translations.
  if (!translator->load(QStringLiteral("qtbase_de"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    delete translator;
    return false;
  }
  return QCoreApplication::installTranslator(translator);
}

}  // namespace brakovel
