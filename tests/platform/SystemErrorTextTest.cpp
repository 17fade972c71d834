/*
 * Checks that system error numbers become German text. One test compares the errors of saving and
 * opening files with their exact wording; the other runs through 1 to 199, using the C library's
 * own message as a source of English words that must not appear. That sweep relies on
 * std::strerror answering in English, as it does in the C locale a program starts in.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <set>
#include <sstream>
#include <string>

#include "platform/SystemErrorText.h"

namespace brakovel {
namespace {

TEST(SystemErrorText, TheErrorsOfSavingAndOpeningAreGerman) {
  struct Case {
    int error;
    const char* text;
  };
  const Case cases[] = {
      {ENOENT, "die Datei oder der Ordner fehlt"},
      {EACCES, "keine Berechtigung"},
      {EPERM, "der Vorgang ist nicht erlaubt"},
      {ENOSPC, "kein Platz mehr auf dem Datenträger"},
      {EDQUOT, "das Speicherkontingent ist erschöpft"},
      {EROFS, "der Datenträger ist schreibgeschützt"},
      {EISDIR, "das ist ein Ordner"},
      {ENOTDIR, "ein Teil des Pfads ist kein Ordner"},
      {ELOOP, "zu viele symbolische Verknüpfungen hintereinander"},
      {ENAMETOOLONG, "der Dateiname ist zu lang"},
      {EIO, "Ein-/Ausgabefehler des Datenträgers"},
      {EMFILE, "das Programm hat zu viele Dateien geöffnet"},
      {EFBIG, "die Datei wird zu groß"},
      {EEXIST, "die Datei gibt es schon"},
      {EXDEV, "Verschieben zwischen Datenträgern geht nicht"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SystemErrorText(c.error), c.text) << std::strerror(c.error);
  }
}

// The words of the C library's English text, lower case, of five letters or more (shorter ones such as "name" are German too).
std::set<std::string> EnglishWords(int error) {
  std::set<std::string> words;
  std::istringstream in(std::strerror(error));
  // Words are split at white space only and then stripped of other characters, so "Input/output"
  // would become "inputoutput".
  for (std::string word; in >> word;) {
    std::string letters;
    for (const char c : word) {
      // The cast is needed because isalpha and tolower are undefined for negative char values.
      if (std::isalpha(static_cast<unsigned char>(c)) != 0) {
        letters += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      }
    }
    if (letters.size() >= 5) {
      words.insert(letters);
    }
  }
  return words;
}

TEST(SystemErrorText, NoErrorNumberGivesEnglishAndEachKnownOneItsOwnText) {
  std::set<std::string> known;
  int knownCount = 0;
  // Numbers without a text of their own must fall into the branch for "Fehlernummer " below.
  for (int error = 1; error < 200; ++error) {
    const std::string text = SystemErrorText(error);
    std::string lower;
    for (const char c : text) {
      lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    for (const std::string& word : EnglishWords(error)) {
      EXPECT_EQ(lower.find(word), std::string::npos) << error << ": \"" << text << "\" holds \"" << word << "\"";
    }
    if (text.starts_with("Fehlernummer ")) {
      EXPECT_EQ(text, "Fehlernummer " + std::to_string(error)) << "the fallback names the number";
    } else {
      // A repeated text leaves the set's size unchanged while the count goes on, so the two
      // differ.
      known.insert(text);
      ++knownCount;
    }
  }
  EXPECT_EQ(static_cast<int>(known.size()), knownCount) << "two errors share a text";
  // Negative numbers, which the loop does not reach, use the fallback too.
  EXPECT_EQ(SystemErrorText(-3), "Fehlernummer -3");
}

}  // namespace
}  // namespace brakovel
