/*
 * Pins the exact German sentence that DescribeScene makes from an action, a path and a
 * SceneResult. The results are built by hand, with two helpers filling in the place and the
 * numbers, so no broken scene file is needed to reach a reason. One table pairs each result with
 * the reason text expected, and one loop adds the common frame around it and compares the whole
 * message. A last test covers the other end, where a result without a fault gives an empty
 * message.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "app/SceneMessages.h"

namespace brakovel {
namespace {

// Builds an OutOfRange failure that points at a particle and, where given, at a link slot. The
// arguments are positional, so a reason without a slot still passes 0 to reach the later ones:
// At(R::IdOutOfRange, 1, 0, 0, 41) means particle 1, value 0, limit 41, and reads "Teilchen 1 hat
// die Id 0, erlaubt sind 1 bis 41".
SceneResult At(SceneReason reason, std::int64_t particle, int slot = 0, std::int64_t value = 0,
               std::int64_t limit = 0) {
  // The fault is fixed here because the rows using this helper are all range failures; the loop
  // below expects the same fault back in the status.
  SceneResult result = SceneFailure(SceneFault::OutOfRange, reason);
  result.particle = particle;
  result.slot = slot;
  result.value = value;
  result.limit = limit;
  return result;
}

// Builds a failure about the file as a whole, where numbers matter but no particle is named. The
// fault is an argument since the rows differ in it: value 3 and limit 2 with WrongVersion read
// "Format 3, gelesen werden die Formate bis 2".
SceneResult Valued(SceneFault fault, SceneReason reason, std::int64_t value, std::int64_t limit = 0) {
  SceneResult result = SceneFailure(fault, reason);
  result.value = value;
  result.limit = limit;
  return result;
}

// Every reason in the words the user reads: the file named in German quotes,
// what failed, and the reason with the place and the values found.
TEST(SceneMessages, EveryReasonReadsAsOneGermanSentence) {
  using F = SceneFault;
  using R = SceneReason;
  // The bracketed causes expected for ENOSPC and EACCES. They are literals rather than strerror
  // results, so the expectation does not change with the C library's locale.
  const std::string noSpace = "kein Platz mehr auf dem Datenträger";
  const std::string denied = "keine Berechtigung";
  // Built ahead of the table because linkTarget is set after construction. The link's target is
  // expected in a second pair of brackets, behind the one with the cause.
  SceneResult throughLink = SceneFailure(F::WriteFailed, R::CannotCreate, EACCES);
  throughLink.linkTarget = "/nur-lesen/kiste.brakovel";
  // The reason holds just the part between the colon and the full stop; the loop supplies the rest
  // of the sentence.
  struct Case {
    SceneAction action;
    SceneResult result;
    std::string reason;
  };
  // A number in the result need not show in the text. FrameTooLarge carries value 0 but reads only
  // its limit, and LinkLoop and LinkFolderMissing carry an errno yet expect no bracketed cause.
  // For SamePartnerTwice the value is the earlier slot: slot 2 with value 1 reads "wie Platz 1". A
  // new reason needs its own row here, as nothing in the loop notices one that is absent.
  const std::vector<Case> cases = {
      {SceneAction::Open, SceneFailure(F::Missing, R::NoSuchFile), "die Datei gibt es nicht"},
      {SceneAction::Open, SceneFailure(F::Unreadable, R::CannotOpen, EACCES),
       "die Datei lässt sich nicht öffnen (" + denied + ")"},
      {SceneAction::Open, SceneFailure(F::Unreadable, R::CannotRead, EACCES),
       "die Datei lässt sich nicht lesen (" + denied + ")"},
      {SceneAction::Open, SceneFailure(F::Unreadable, R::IsFolder), "das ist ein Ordner"},
      {SceneAction::Open, SceneFailure(F::Unreadable, R::NotRegularFile), "das ist keine gewöhnliche Datei"},
      {SceneAction::Open, Valued(F::OutOfRange, R::FileTooLarge, 4294967296),
       "die Datei ist größer als jede Szene (4294967296 Bytes)"},
      {SceneAction::Open, SceneFailure(F::OutOfRange, R::FileGrewTooLarge), "die Datei ist größer als jede Szene"},
      {SceneAction::Open, SceneFailure(F::OutOfMemory, R::OutOfMemory), "zu wenig Arbeitsspeicher"},
      {SceneAction::Open, SceneFailure(F::NotAScene, R::NotAScene), "die Datei ist keine Brakovel-Szene"},
      {SceneAction::Open, SceneFailure(F::Truncated, R::Truncated), "die Datei ist unvollständig"},
      {SceneAction::Open, Valued(F::WrongVersion, R::WrongVersion, 3, 2),
       "die Datei hat Format 3, gelesen werden die Formate bis 2"},
      {SceneAction::Open, SceneFailure(F::Corrupted, R::FrameHeaderInvalid), "die Datei ist beschädigt (Datenkopf ungültig)"},
      {SceneAction::Open, SceneFailure(F::Corrupted, R::FrameWithoutChecksum),
       "die Datei ist beschädigt (Datenkopf ohne Prüfsumme)"},
      {SceneAction::Open, SceneFailure(F::Corrupted, R::FrameWithoutLength), "die Datei ist beschädigt (Datenkopf ohne Länge)"},
      {SceneAction::Open, Valued(F::OutOfRange, R::FrameTooLarge, 0, 1000000),
       "die Datei hält mehr Teilchen, als die Welt fasst (höchstens 1000000)"},
      {SceneAction::Open, SceneFailure(F::Corrupted, R::ChecksumWrong), "die Datei ist beschädigt (Prüfsumme falsch)"},
      {SceneAction::Open, SceneFailure(F::Corrupted, R::FrameDamaged),
       "die Datei ist beschädigt (Daten lassen sich nicht entpacken)"},
      {SceneAction::Open, SceneFailure(F::Corrupted, R::MoreDataThanDeclared),
       "die Datei ist beschädigt (mehr Daten als angegeben)"},
      {SceneAction::Open, SceneFailure(F::Corrupted, R::DataAfterEnd), "die Datei ist beschädigt (Daten nach dem Ende)"},
      {SceneAction::Open, SceneFailure(F::Corrupted, R::FrameLengthWrong), "die Datei ist beschädigt (Länge falsch)"},
      {SceneAction::Open, SceneFailure(F::Corrupted, R::PayloadHeaderShort), "die Datei ist beschädigt (Kopf zu kurz)"},
      {SceneAction::Open, Valued(F::OutOfRange, R::TooManyParticles, 1000001, 1000000),
       "die Datei hält 1000001 Teilchen, die Welt fasst höchstens 1000000"},
      {SceneAction::Open, SceneFailure(F::Corrupted, R::LengthDoesNotMatchCount),
       "die Datei ist beschädigt (Länge passt nicht zur Teilchenzahl)"},
      {SceneAction::Open, Valued(F::OutOfRange, R::IdCounterOutOfRange, -3), "der Id-Zähler steht auf -3"},
      {SceneAction::Open, SceneFailure(F::OutOfRange, R::PanBeyondLimit), "die Ansicht ist weiter verschoben als möglich"},
      {SceneAction::Open, Valued(F::OutOfRange, R::GravityFlagOutOfRange, 2),
       "der Schwerkraft-Schalter hat den Wert 2"},
      {SceneAction::Open, Valued(F::OutOfRange, R::ZoomOutOfRange, 3), "der Maßstab der Ansicht hat die Stufe 3"},
      {SceneAction::Open, At(R::InvalidExpiry, 3), "Teilchen 3 hat eine ungültige Ablaufzeit"},
      {SceneAction::Open, At(R::IdOutOfRange, 1, 0, 0, 41), "Teilchen 1 hat die Id 0, erlaubt sind 1 bis 41"},
      {SceneAction::Open, At(R::NonFiniteMotion, 4), "Teilchen 4 hat eine nicht endliche Position oder Geschwindigkeit"},
      {SceneAction::Open, At(R::TooManyLinkSlots, 1, 0, 0, 12), "Teilchen 1 belegt mehr als 12 Verbindungsplätze"},
      {SceneAction::Open, At(R::NonFiniteRestLength, 1, 12),
       "Teilchen 1, Verbindungsplatz 12 hat eine nicht endliche Ruhelänge"},
      {SceneAction::Open, At(R::FreeSlotNamesPartner, 7, 1),
       "Teilchen 7, Verbindungsplatz 1 ist frei und nennt doch einen Partner"},
      {SceneAction::Open, At(R::PartnerOutOfRange, 7, 1, -9999993, 41),
       "Teilchen 7, Verbindungsplatz 1 nennt die Id -9999993, erlaubt sind 1 bis 41"},
      {SceneAction::Open, At(R::LinkedToItself, 7, 1), "Teilchen 7, Verbindungsplatz 1 verbindet das Teilchen mit sich selbst"},
      {SceneAction::Open, At(R::SamePartnerTwice, 7, 2, 1),
       "Teilchen 7, Verbindungsplatz 2 nennt denselben Partner wie Platz 1"},
      {SceneAction::Open, Valued(F::OutOfRange, R::IdTwice, 5), "die Id 5 kommt zweimal vor"},
      {SceneAction::Save, SceneFailure(F::WriteFailed, R::NoFileName), "kein Dateiname"},
      {SceneAction::Save, SceneFailure(F::WriteFailed, R::CannotCreate, EACCES),
       "im Ordner lässt sich keine Datei anlegen (" + denied + ")"},
      {SceneAction::Save, SceneFailure(F::WriteFailed, R::WriteFailed, ENOSPC),
       "Schreiben fehlgeschlagen (" + noSpace + ")"},
      {SceneAction::Save, SceneFailure(F::WriteFailed, R::SyncFailed, ENOSPC),
       "Sichern auf den Datenträger fehlgeschlagen (" + noSpace + ")"},
      {SceneAction::Save, SceneFailure(F::WriteFailed, R::CloseFailed, ENOSPC), "Schließen fehlgeschlagen (" + noSpace + ")"},
      {SceneAction::Save, SceneFailure(F::WriteFailed, R::RenameFailed, ENOSPC),
       "Ersetzen der Datei fehlgeschlagen (" + noSpace + ")"},
      {SceneAction::Save, SceneFailure(F::WriteFailed, R::LinkLoop, ELOOP), "die Verknüpfung führt im Kreis"},
      {SceneAction::Save, SceneFailure(F::WriteFailed, R::LinkFolderMissing, ENOENT),
       "die Verknüpfung zeigt in einen Ordner, den es nicht gibt"},
      {SceneAction::Save, throughLink,
       "im Ordner lässt sich keine Datei anlegen (" + denied +
           ") (die Verknüpfung zeigt auf \u201E/nur-lesen/kiste.brakovel\u201C)"},
  };
  for (const Case& c : cases) {
    // The path is the same in all rows, so the reason is what tells a failing row from the others.
    SCOPED_TRACE(c.reason);
    const SceneStatus status = DescribeScene(c.action, "/tmp/kiste.brakovel", c.result);
    // The fault must pass through unchanged, whatever the wording does.
    EXPECT_EQ(status.fault, c.result.fault);
    // The action alone selects the verb; the same path and result would read differently for Save
    // and Open.
    const char* failed = c.action == SceneAction::Save ? "nicht gespeichert" : "nicht geladen";
    EXPECT_EQ(status.message, std::string("Szene \u201E/tmp/kiste.brakovel\u201C ") + failed + ": " + c.reason + ".");
  }
}

// Success has to be silent for both actions, so that a caller can tell it from a failure by the
// empty message as well as by Ok().
TEST(SceneMessages, WhatWorkedSaysNothing) {
  for (const SceneAction action : {SceneAction::Save, SceneAction::Open}) {
    // The empty braces make a default SceneResult, which stands for success: a field added to it
    // must keep a default that means no fault.
    const SceneStatus status = DescribeScene(action, "kiste.brakovel", {});
    EXPECT_TRUE(status.Ok());
    EXPECT_EQ(status.message, "");
  }
}

}  // namespace
}  // namespace brakovel
