/*
 * Turns the outcome of a save or an open into the sentence the user reads. `DescribeScene` is the
 * only entry: a success comes back as an empty status, a failure as a sentence whose middle part
 * comes from `Reason`. That part is a clause without capital or full stop, built from small
 * helpers that phrase the particle, the link slot, the permitted ids and the system's error.
 * Nothing is kept between calls, so the text depends on the arguments and on what the system error
 * lookup returns.
 */
#include "app/SceneMessages.h"

#include "platform/SystemErrorText.h"

namespace brakovel {
namespace {

// Takes 64 bits so that narrower integer fields can be passed too; the digits come without
// grouping, 16000 as "16000".
std::string Number(std::int64_t value) { return std::to_string(value); }

// Reads `error`, so it suits only the reasons that come with a system error; the other cases leave
// that field out of the text.
std::string WithError(const std::string& what, const SceneResult& result) {
  return what + " (" + SystemErrorText(result.error) + ")";
}

// Prints the number as the result holds it, with no offset added.
std::string Particle(const SceneResult& result) { return "Teilchen " + Number(result.particle); }

// Particle 7 and slot 2 give "Teilchen 7, Verbindungsplatz 2"; callers append a verb phrase that
// begins with a space.
std::string Slot(const SceneResult& result) {
  return Particle(result) + ", Verbindungsplatz " + Number(result.slot);
}

// Starts with a comma because it follows an id already named: a limit of 50 gives ", erlaubt sind
// 1 bis 50".
std::string IdRange(const SceneResult& result) { return ", erlaubt sind 1 bis " + Number(result.limit); }

// What `value` and `limit` mean depends on the reason: `value` can be a size in bytes, a format, a
// count, an id or a slot. A new reason must therefore be phrased with the fields its check fills.
// The switch has no default, so a compiler that warns about unhandled enumerators can point out a
// forgotten one.
std::string Reason(const SceneResult& result) {
  switch (result.reason) {
    // Leaves the switch for the fallback text, so a failure that carries no reason still gives a
    // whole sentence.
    case SceneReason::None:
      break;
    case SceneReason::NoSuchFile:
      return "die Datei gibt es nicht";
    case SceneReason::CannotOpen:
      return WithError("die Datei lässt sich nicht öffnen", result);
    case SceneReason::CannotRead:
      return WithError("die Datei lässt sich nicht lesen", result);
    case SceneReason::IsFolder:
      return "das ist ein Ordner";
    case SceneReason::NotRegularFile:
      return "das ist keine gewöhnliche Datei";
    case SceneReason::FileTooLarge:
      return "die Datei ist größer als jede Szene (" + Number(result.value) + " Bytes)";
    case SceneReason::FileGrewTooLarge:
      return "die Datei ist größer als jede Szene";
    case SceneReason::OutOfMemory:
      return "zu wenig Arbeitsspeicher";
    case SceneReason::NotAScene:
      return "die Datei ist keine Brakovel-Szene";
    case SceneReason::Truncated:
      return "die Datei ist unvollständig";
    // Value 9 with limit 3 reads "hat Format 9, gelesen werden die Formate bis 3".
    case SceneReason::WrongVersion:
      return "die Datei hat Format " + Number(result.value) + ", gelesen werden die Formate bis " +
             Number(result.limit);
    case SceneReason::FrameHeaderInvalid:
      return "die Datei ist beschädigt (Datenkopf ungültig)";
    case SceneReason::FrameWithoutChecksum:
      return "die Datei ist beschädigt (Datenkopf ohne Prüfsumme)";
    case SceneReason::FrameWithoutLength:
      return "die Datei ist beschädigt (Datenkopf ohne Länge)";
    // Only the limit is named here, whereas `TooManyParticles` also gives the count.
    case SceneReason::FrameTooLarge:
      return "die Datei hält mehr Teilchen, als die Welt fasst (höchstens " + Number(result.limit) + ")";
    case SceneReason::ChecksumWrong:
      return "die Datei ist beschädigt (Prüfsumme falsch)";
    case SceneReason::FrameDamaged:
      // The decompressor names the damage in English; the user learns enough without it.
      return "die Datei ist beschädigt (Daten lassen sich nicht entpacken)";
    case SceneReason::MoreDataThanDeclared:
      return "die Datei ist beschädigt (mehr Daten als angegeben)";
    case SceneReason::DataAfterEnd:
      return "die Datei ist beschädigt (Daten nach dem Ende)";
    case SceneReason::FrameLengthWrong:
      return "die Datei ist beschädigt (Länge falsch)";
    case SceneReason::PayloadHeaderShort:
      return "die Datei ist beschädigt (Kopf zu kurz)";
    case SceneReason::TooManyParticles:
      return "die Datei hält " + Number(result.value) + " Teilchen, die Welt fasst höchstens " + Number(result.limit);
    case SceneReason::LengthDoesNotMatchCount:
      return "die Datei ist beschädigt (Länge passt nicht zur Teilchenzahl)";
    case SceneReason::IdCounterOutOfRange:
      return "der Id-Zähler steht auf " + Number(result.value);
    case SceneReason::PanBeyondLimit:
      return "die Ansicht ist weiter verschoben als möglich";
    case SceneReason::GravityFlagOutOfRange:
      return "der Schwerkraft-Schalter hat den Wert " + Number(result.value);
    case SceneReason::ZoomOutOfRange:
      return "der Maßstab der Ansicht hat die Stufe " + Number(result.value);
    case SceneReason::InvalidExpiry:
      return Particle(result) + " hat eine ungültige Ablaufzeit";
    case SceneReason::IdOutOfRange:
      return Particle(result) + " hat die Id " + Number(result.value) + IdRange(result);
    case SceneReason::NonFiniteMotion:
      return Particle(result) + " hat eine nicht endliche Position oder Geschwindigkeit";
    case SceneReason::TooManyLinkSlots:
      return Particle(result) + " belegt mehr als " + Number(result.limit) + " Verbindungsplätze";
    case SceneReason::NonFiniteRestLength:
      return Slot(result) + " hat eine nicht endliche Ruhelänge";
    case SceneReason::FreeSlotNamesPartner:
      return Slot(result) + " ist frei und nennt doch einen Partner";
    case SceneReason::PartnerOutOfRange:
      return Slot(result) + " nennt die Id " + Number(result.value) + IdRange(result);
    case SceneReason::LinkedToItself:
      return Slot(result) + " verbindet das Teilchen mit sich selbst";
    // `value` is a slot here, not an id: the other place that names the same partner.
    case SceneReason::SamePartnerTwice:
      return Slot(result) + " nennt denselben Partner wie Platz " + Number(result.value);
    case SceneReason::IdTwice:
      return "die Id " + Number(result.value) + " kommt zweimal vor";
    case SceneReason::NoFileName:
      return "kein Dateiname";
    case SceneReason::CannotCreate:
      return WithError("im Ordner lässt sich keine Datei anlegen", result);
    case SceneReason::WriteFailed:
      return WithError("Schreiben fehlgeschlagen", result);
    case SceneReason::SyncFailed:
      return WithError("Sichern auf den Datenträger fehlgeschlagen", result);
    case SceneReason::CloseFailed:
      return WithError("Schließen fehlgeschlagen", result);
    case SceneReason::RenameFailed:
      return WithError("Ersetzen der Datei fehlgeschlagen", result);
    case SceneReason::LinkLoop:
      return "die Verknüpfung führt im Kreis";
    case SceneReason::LinkFolderMissing:
      return "die Verknüpfung zeigt in einen Ordner, den es nicht gibt";
  }
  // Reached by `None` and by a number that matches no case.
  return "unbekannter Fehler";
}

}  // namespace

SceneStatus DescribeScene(SceneAction action, const std::string& path, const SceneResult& result) {
  // Must come before the text is built, since `Reason` would call a success an unknown error.
  if (result.Ok()) {
    return {};
  }
  // Both texts bring their own spaces and colon, so the parts join without further separators.
  const char* const failed = action == SceneAction::Save ? " nicht gespeichert: " : " nicht geladen: ";
  // Stays empty unless a link target is recorded; otherwise it tells the user which file the given
  // path led to.
  const std::string target =
      result.linkTarget.empty() ? "" : " (die Verknüpfung zeigt auf \u201E" + result.linkTarget + "\u201C)";
  // The fault goes along with the text because `SceneStatus::Ok` tests the fault, not the message.
  // Opening "a", a link to a missing "b", gives: Szene „a“ nicht geladen: die Datei gibt es nicht
  // (die Verknüpfung zeigt auf „b“).
  return {result.fault, "Szene \u201E" + path + "\u201C" + failed + Reason(result) + target + "."};
}

}  // namespace brakovel
