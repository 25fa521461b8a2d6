#pragma once

// Unicode-aware text operations over UTF-8. Bytes that are not part of valid
// UTF-8 are never an error: each counts as one unit of its own and is kept
// unchanged by the case mappings.

#include <cstddef>
#include <string>
#include <string_view>

namespace varek::text {

// Number of code points; every invalid byte counts as one.
std::size_t codePointCount(std::string_view s);

// The first n code points of s (invalid bytes counted one each).
std::string_view firstCodePoints(std::string_view s, std::size_t n);

// Whether c has the Unicode White_Space property.
bool isWhiteSpace(char32_t c);

// s without the White_Space characters at both ends.
std::string_view trimSpace(std::string_view s);

// Unicode simple case folding of one code point.
char32_t simpleFold(char32_t c);

// Whether a and b are equal under simple case folding.
bool equalFold(std::string_view a, std::string_view b);

// Simple (one-to-one) Unicode upper- and lower-case mappings.
std::string toUpper(std::string_view s);
std::string toLower(std::string_view s);

// s between double quotes, escaped so that the result is one printable line:
// backslash and quote escaped, \a \b \f \n \r \t \v, other non-printable
// characters as \xXX, \uXXXX or \UXXXXXXXX, invalid bytes as \xXX; printable
// characters (such as "✓") as they are.
std::string quote(std::string_view s);

// s with each carriage return and line feed written as the two characters
// \r or \n, so that a text from outside can neither split a diagnostic line
// nor pass for a line of its own. Everything else is kept as it is.
std::string keepOnOneLine(std::string_view s);

}  // namespace varek::text
