/*
 * Supplies the fixed set of keys that the interactive run puts on screen and lets the user press
 * by number.
 */
#include "profile.hpp"

namespace decksim {

// The numbers must be unique, as they form the contexts, and start at 1, because input that is not
// a number reads as 0. Settings are copied into the events as they stand, so each must be valid
// JSON.
std::vector<key> defaultProfile() {
  return {
      {1, "com.varek.cad.connection", "null"},
      {2, "com.varek.cad.current-call", "null"},
      {3, "com.varek.cad.acknowledge", "null"},
      {4, "com.varek.cad.clear-call", "null"},
      {5, "com.varek.cad.emergency", "null"},
      {6, "com.varek.cad.unit-status", R"({"status":"available"})"},
      {7, "com.varek.cad.unit-status", R"({"status":"out_of_service"})"},
      {8, "com.varek.cad.unit-activity", R"({"activity":"busy"})"},
      {9, "com.varek.cad.unit-activity", R"({"activity":"clear"})"},
      {10, "com.varek.cad.open", R"({"target":"cad-map"})"},
      {11, "com.varek.cad.assignment-progress", R"({"status":"en_route"})"},
      {12, "com.varek.cad.assignment-progress", R"({"status":"on_scene"})"},
      {13, "com.varek.cad.assignment-progress", R"({"status":"transporting"})"},
      {14, "com.varek.cad.assignment-progress", R"({"status":"at_destination"})"},
      {15, "com.varek.cad.open", R"({"target":"mdt"})"},
  };
}

}  // namespace decksim
