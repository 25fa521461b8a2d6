/*
 * Holds the rules that turn text from the state and the settings into short titles, yes-or-no
 * answers and usable values. White space is judged through text::trimSpace throughout, and no
 * function changes its input.
 */
#include <array>

#include "catalogue/catalogue.hpp"
#include "text/text.hpp"

namespace varek {

std::string trimTitle(std::string_view s, std::size_t limit) {
  const std::string_view trimmed = text::trimSpace(s);
  if (text::codePointCount(trimmed) <= limit) return std::string(trimmed);
  // The ellipsis uses up one of the allowed code points: abcdef at limit 5 keeps four letters.
  // Limits 1 and 0 cut without it.
  if (limit > 1) return std::string(text::firstCodePoints(trimmed, limit - 1)) + "…";
  return std::string(text::firstCodePoints(trimmed, limit));
}

bool emergencyActive(std::string_view emergencyState) {
  const std::string state = text::toLower(text::trimSpace(emergencyState));
  return state == "emergency" || state == "officer_down" || state == "mayday";
}

bool busyEnabled(const companionState& state) {
  if (!state.ActivityDefinitionsLoaded) return true;
  for (const auto& definition : state.ActivityDefinitions)
    if (text::equalFold(definition.Code, "busy")) return true;
  return false;
}

// The view returned points into settings or fallback, so both must outlive it. A string that
// passes comes back untrimmed.
std::string_view settingValue(const settingsMap* settings, std::string_view key,
                              std::string_view fallback) {
  if (!settings) return fallback;
  const auto* found = settings->if_contains(key);
  if (!found) return fallback;
  const auto* s = found->if_string();
  if (!s || text::trimSpace(*s).empty()) return fallback;
  return *s;
}

}  // namespace varek
