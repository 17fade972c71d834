/*
 * Turns an error number into a German phrase by searching a constant table from the top, and falls
 * back to the number itself when no entry matches. It never reads errno, so the caller has to pass
 * the value it kept before another library call could overwrite it. Each call returns a string of
 * its own, and no state is shared between calls.
 */
#include "platform/SystemErrorText.h"

#include <cerrno>
#include <string>

namespace brakovel {
namespace {

// The text points to a string literal, which lives for the whole run, so the table owns nothing
// and can be constexpr.
struct ErrorText {
  int error;
  const char* text;
};

// The errors a save or an open can meet, from opening the folder to the
// rename that ends a save.
constexpr ErrorText kErrorTexts[] = {
    {EPERM, "der Vorgang ist nicht erlaubt"},
    {ENOENT, "die Datei oder der Ordner fehlt"},
    {EINTR, "der Vorgang wurde unterbrochen"},
    {EIO, "Ein-/Ausgabefehler des Datenträgers"},
    {ENXIO, "das Gerät ist nicht erreichbar"},
    {EBADF, "die Datei ist nicht geöffnet"},
    {EAGAIN, "die Datei ist gerade nicht verfügbar"},
    {ENOMEM, "nicht genug Arbeitsspeicher"},
    {EACCES, "keine Berechtigung"},
    {EFAULT, "ungültige Speicheradresse"},
    {EBUSY, "die Datei oder das Gerät ist belegt"},
    {EEXIST, "die Datei gibt es schon"},
    {EXDEV, "Verschieben zwischen Datenträgern geht nicht"},
    {ENODEV, "das Gerät fehlt"},
    {ENOTDIR, "ein Teil des Pfads ist kein Ordner"},
    {EISDIR, "das ist ein Ordner"},
    {EINVAL, "ungültiger Wert"},
    {ENFILE, "im ganzen Rechner sind zu viele Dateien geöffnet"},
    {EMFILE, "das Programm hat zu viele Dateien geöffnet"},
    {ETXTBSY, "die Datei wird gerade ausgeführt"},
    {EFBIG, "die Datei wird zu groß"},
    {ENOSPC, "kein Platz mehr auf dem Datenträger"},
    {ESPIPE, "in der Datei lässt sich nicht springen"},
    {EROFS, "der Datenträger ist schreibgeschützt"},
    {EMLINK, "zu viele Verknüpfungen"},
    {ENAMETOOLONG, "der Dateiname ist zu lang"},
    {ENOTEMPTY, "der Ordner ist nicht leer"},
    {ELOOP, "zu viele symbolische Verknüpfungen hintereinander"},
    {EOVERFLOW, "die Datei ist zu groß für dieses Programm"},
    {EOPNOTSUPP, "das Dateisystem kann das nicht"},
    {ETIMEDOUT, "Zeitüberschreitung"},
    {ESTALE, "die Datei auf dem Netzlaufwerk ist nicht mehr gültig"},
    {EDQUOT, "das Speicherkontingent ist erschöpft"},
    {ECANCELED, "der Vorgang wurde abgebrochen"},
};

}  // namespace

std::string SystemErrorText(int error) {
  // Compared by value, not used as an index, because error numbers differ between systems. Should
  // two names share a number, the earlier entry wins.
  for (const ErrorText& entry : kErrorTexts) {
    if (entry.error == error) {
      return entry.text;
    }
  }
  // Also reached for 0, which no errno name stands for: the result is then "Fehlernummer 0".
  return "Fehlernummer " + std::to_string(error);
}

}  // namespace brakovel
