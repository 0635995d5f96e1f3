#pragma once
// File names as text in ringbeat-tempo's output, where any byte but '/' and NUL may be in a name.
//
// Rules (escapePath):
// - every byte that is not part of a valid UTF-8 sequence becomes "\xHH" (two lower-case hex
//   digits), so names that differ in such bytes stay apart;
// - a backslash becomes "\\", so a name that holds the four characters "\xff" stays apart
//   from one that holds the byte 0xff;
// - everything else, new lines and other control characters too, is kept as is.
// unescapePath reverses it exactly: unescapePath(escapePath(name)) == name for every name.
//
// csvField quotes a field as RFC 4180 requires: a field that holds a comma, a double quote, a
// carriage return or a line feed is enclosed in double quotes, each double quote doubled.

#include <optional>
#include <string>
#include <string_view>

namespace library {

std::string escapePath(std::string_view name);

// The name escapePath was given; nullopt for text it never writes (a lone backslash, "\x" not
// followed by two hex digits, any other escape).
std::optional<std::string> unescapePath(std::string_view text);

std::string csvField(std::string_view text);

// The length of the valid UTF-8 sequence at the start of text (1 to 4 bytes), 0 if there is
// none: overlong forms, surrogates and code points above U+10FFFF are not valid.
int utf8SequenceLength(std::string_view text);

}  // namespace library
