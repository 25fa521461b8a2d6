#pragma once

// A dispatcher's shift in a few steps, for the demo: a call arrives, the
// unit goes en route and on scene, raises an emergency and clears it, and
// clears the call; then the next call arrives.

#include <cstddef>
#include <string>
#include <string_view>

#include <boost/json/object.hpp>

namespace varek::sim {

inline constexpr std::size_t shiftSteps = 7;

// Applies step `step % shiftSteps` to the state and says what happened.
std::string applyShiftStep(boost::json::object& state, std::size_t step, std::string_view now);

}  // namespace varek::sim
