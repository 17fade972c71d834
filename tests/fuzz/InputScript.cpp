/*
 * Turns input scripts into text and back, one line per pass under a leading "seed N" line.
 * FormatScript writes the lines through FormatPass. ParseScript reads them in order, trims each
 * one and hands it to ParsePass, which takes it apart token by token. The two directions share one
 * grammar, so a token added to FormatPass needs its branch in ParsePass. Parsing stops at the
 * first line it can't read and returns no script, only an error that names the line.
 */
#include "tests/fuzz/InputScript.h"

#include <charconv>
#include <sstream>

namespace brakovel::fuzz {
namespace {

std::string FormatPass(const ScriptPass& pass) {
  std::string line;
  const auto add = [&line](const std::string& token) {
    if (!line.empty()) {
      line += ' ';
    }
    line += token;
  };
  if (pass.left) {
    add("left");
  }
  if (pass.right) {
    add("right");
  }
  // Left out only when both are -1: x=-1 with y=5 is still written, as at=-1,5.
  if (pass.x != -1 || pass.y != -1) {
    add("at=" + std::to_string(pass.x) + "," + std::to_string(pass.y));
  }
  if (!pass.click.empty()) {
    add("click=\"" + pass.click + "\"");
  }
  // Tests whether a row is set, not its value, so row 0 is written too.
  if (pass.row) {
    add("row=" + std::to_string(*pass.row));
  }
  if (!pass.key.empty()) {
    add("key=\"" + pass.key + "\"");
  }
  if (pass.file) {
    add("file=\"" + *pass.file + "\"");
  }
  if (pass.close) {
    add("close");
  }
  if (pass.viewPress) {
    add("press");
  }
  if (pass.viewRelease) {
    add("release");
  }
  if (pass.pan) {
    add("pan=" + std::to_string(pass.pan->panX) + "," + std::to_string(pass.pan->panY));
  }
  // A pass without input still needs a line of its own: ParseScript skips blank lines, and losing
  // the pass would shift the index of those after it.
  return line.empty() ? "-" : line;
}

// The number must fill the whole text: "3x", "+3", an empty text and a value too big for int all
// fail.
bool ParseInt(std::string_view text, int& value) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size();
}

// Splits at the first comma, so "1,2,3" fails because "2,3" is no number.
bool ParsePair(std::string_view text, int& first, int& second) {
  const std::size_t comma = text.find(',');
  return comma != std::string_view::npos && ParseInt(text.substr(0, comma), first) &&
         ParseInt(text.substr(comma + 1), second);
}

// One token of a pass line starting at `at`; a quoted value may hold spaces.
std::string_view NextToken(std::string_view line, std::size_t& at) {
  while (at < line.size() && line[at] == ' ') {
    ++at;
  }
  const std::size_t start = at;
  bool quoted = false;
  while (at < line.size() && (quoted || line[at] != ' ')) {
    // Each quote flips the state, and spaces end a token only outside quotes: click="A B" row=4
    // gives click="A B", then row=4. An unclosed quote runs to the end of the line.
    quoted = line[at] == '"' ? !quoted : quoted;
    ++at;
  }
  return line.substr(start, at - start);
}

bool ParsePass(std::string_view line, ScriptPass& pass, std::string& error) {
  if (line == "-") {
    return true;
  }
  std::size_t at = 0;
  for (std::string_view token = NextToken(line, at); !token.empty(); token = NextToken(line, at)) {
    const std::size_t equals = token.find('=');
    // Without an equals sign the key is the whole token and the value is empty, so a bare "at"
    // matches no branch and is refused.
    const std::string_view key = token.substr(0, equals);
    const std::string_view value = equals == std::string_view::npos ? std::string_view() : token.substr(equals + 1);
    int first = 0;
    int second = 0;
    if (token == "left") {
      pass.left = true;
    } else if (token == "right") {
      pass.right = true;
    } else if (token == "close") {
      pass.close = true;
    } else if (token == "press") {
      pass.viewPress = true;
    } else if (token == "release") {
      pass.viewRelease = true;
    } else if (key == "at" && ParsePair(value, first, second)) {
      pass.x = first;
      pass.y = second;
    } else if (key == "pan" && ParsePair(value, first, second)) {
      pass.pan = PanJump{first, second};
    } else if (key == "row" && ParseInt(value, first)) {
      pass.row = first;
    } else if (value.size() >= 2 && value.front() == '"' && value.back() == '"' &&
               (key == "click" || key == "key" || key == "file")) {
      const std::string text(value.substr(1, value.size() - 2));
      if (key == "click") {
        pass.click = text;
      } else if (key == "key") {
        pass.key = text;
      } else {
        pass.file = text;
      }
    } else {
      // A known key with a bad value also ends up here, such as at=3 or an unquoted click=Leeren.
      error = "cannot read \"" + std::string(token) + "\"";
      return false;
    }
  }
  return true;
}

}  // namespace

std::string FormatScript(const InputScript& script) {
  std::string text = "seed " + std::to_string(script.seed) + "\n";
  for (const ScriptPass& pass : script.passes) {
    text += FormatPass(pass) + "\n";
  }
  return text;
}

std::optional<InputScript> ParseScript(const std::string& text, std::string& error) {
  InputScript script;
  bool seeded = false;
  std::istringstream in(text);
  int number = 0;
  for (std::string line; std::getline(in, line);) {
    // Counts skipped lines too, so the number in an error matches the line in the text.
    ++number;
    const std::size_t start = line.find_first_not_of(' ');
    if (start == std::string::npos || line[start] == '#') {
      continue;
    }
    const std::string_view content = std::string_view(line).substr(start, line.find_last_not_of(' ') + 1 - start);
    if (!seeded) {
      const std::string_view prefix = "seed ";
      // The prefix is checked only below, so the cut is limited to the line's length; substr would
      // throw past the end of a shorter line such as "left".
      const std::string_view digits = content.substr(std::min(prefix.size(), content.size()));
      const auto [end, failed] = std::from_chars(digits.data(), digits.data() + digits.size(), script.seed);
      if (content.substr(0, prefix.size()) != prefix || failed != std::errc() ||
          end != digits.data() + digits.size()) {
        error = "line " + std::to_string(number) + ": the script starts with \"seed N\"";
        return std::nullopt;
      }
      seeded = true;
      continue;
    }
    ScriptPass pass;
    if (!ParsePass(content, pass, error)) {
      error = "line " + std::to_string(number) + ": " + error;
      return std::nullopt;
    }
    script.passes.push_back(std::move(pass));
  }
  // Reached when the text holds nothing but blank lines and comments; a seed line alone gives a
  // script without passes.
  if (!seeded) {
    error = "the script is empty";
    return std::nullopt;
  }
  return script;
}

}  // namespace brakovel::fuzz
