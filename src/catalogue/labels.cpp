/*
 * Turns codes into the upper-case text that stands for them. label looks for an exact match in a
 * fixed table first, and derives the text from the code itself when there is none.
 */
#include <array>
#include <utility>

#include "catalogue/catalogue.hpp"
#include "text/text.hpp"

namespace varek {
namespace {

// A further entry does not compile until the 29 is raised too. Codes with hyphens need an entry to
// get spaces, since the fallback in label replaces underscores only.
constexpr std::array<std::pair<std::string_view, std::string_view>, 29> labelTable{{
    {"cad", "CAD"},
    {"cad-dispatch", "CAD DISPATCH"},
    {"cad-map", "CAD MAP"},
    {"cad-records", "CAD RECORDS"},
    {"cad-reports", "CAD REPORTS"},
    {"cad-fireems", "FIRE / EMS"},
    {"mdt", "MDT"},
    {"dispatch", "DISPATCH"},
    {"person", "PERSON"},
    {"vehicle", "VEHICLE"},
    {"firearm", "FIREARM"},
    {"reports", "REPORTS"},
    {"messages", "MESSAGES"},
    {"call-log", "CALL LOG"},
    {"call-history", "CALL HISTORY"},
    {"status", "UNIT STATUS"},
    {"map", "MAP"},
    {"utilities", "UTILITIES"},
    {"available", "AVAILABLE"},
    {"busy", "BUSY"},
    {"clear", "CLEAR ACTIVITY"},
    {"out_of_service", "OUT OF SERVICE"},
    {"en_route", "EN ROUTE"},
    {"on_scene", "ON SCENE"},
    {"transporting", "TRANSPORTING"},
    {"at_destination", "AT DESTINATION"},
    {"emergency", "EMERGENCY"},
    {"officer_down", "OFFICER DOWN"},
    {"mayday", "MAYDAY"},
}};

}  // namespace

std::string label(std::string_view code) {
  for (const auto& [known, shown] : labelTable)
    if (known == code) return std::string(shown);
  // For example, "at_hospital" is not in the table and becomes "AT HOSPITAL".
  std::string spaced(code);
  for (char& c : spaced)
    if (c == '_') c = ' ';
  return text::toUpper(spaced);
}

}  // namespace varek
