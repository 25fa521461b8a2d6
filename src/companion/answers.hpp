#pragma once

// What the answer to a call means, whatever carried it: for the state's GET
// the first JSON value of a successful body, read into the record as it
// arrives; for a POST the whole body, read into the record on success and
// for the refusal's "error" text otherwise.

#include <functional>
#include <string>
#include <string_view>

#include <boost/json/value.hpp>

#include "catalogue/state.hpp"
#include "companion/http_exchange.hpp"
#include "error/error.hpp"

namespace varek::companion {

// Sends the request and reads the answer into the sink: in the program an
// exchange with the companion on the I/O thread, over a kept or a new
// connection.
using transport = std::function<result<answer>(const httpRequest&, answerSink&)>;

// The same without waiting: done is told the answer on the transport's
// own thread, and the sink lives until then.
using asyncTransport = std::function<void(const httpRequest&, answerSink&, answerHandler done)>;

// Reads a parsed answer into the caller's record.
using decoder = std::function<status(const boost::json::value&)>;

// Told what became of a call.
using statusHandler = std::function<void(status)>;
// Told what became of a state read, with the record it filled.
using stateHandler = std::function<void(status, companionState&)>;

status getState(const transport& send, std::string_view path, companionState& into);

// decode is null when the caller gave no record for the answer.
status postAnswer(const transport& send, std::string_view path, const std::string& body,
                  const decoder* decode);

// The same, told to done on the transport's thread, where the body is read.
void getStateThen(const asyncTransport& send, std::string_view path, stateHandler done);
void postAnswerThen(const asyncTransport& send, std::string_view path, const std::string& body,
                    statusHandler done);

}  // namespace varek::companion
