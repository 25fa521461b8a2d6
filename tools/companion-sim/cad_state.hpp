#pragma once

// The simulated CAD: a state document as the companion serves it, and the
// actions of the plugin applied to it the way a CAD would. Pure: the time
// of day comes in as text.

#include <string>
#include <string_view>

#include <boost/json/object.hpp>
#include <boost/json/value.hpp>

namespace varek::sim {

// Signed in and connected, unit 2A-12 selected and available, no call, no
// activity, and the community's activities loaded ("busy" among them).
boost::json::object shiftStartState();

struct actionOutcome {
  int status = 200;     // 200 when applied; 400 for a malformed or unknown action, 409 when
                        // the state does not allow it, 401 when no one is signed in
  std::string error;    // why it was refused; empty when applied
  std::string summary;  // what happened, for the log
};

// Applies one action request ({"action":…,"value":…,"target":…,"source":…})
// to the state; a refused action changes nothing.
actionOutcome applyAction(boost::json::object& state, const boost::json::value& request,
                          std::string_view now);

}  // namespace varek::sim
