#pragma once

// What the answer to a call means, whatever carried it: for the state's GET
// the first JSON value of a successful body, read into the record as it
// arrives; for a POST its status, and the whole body of a refusal, read for
// its "error" text.

#include <functional>
#include <string>
#include <string_view>

#include "catalogue/state.hpp"
#include "companion/http_exchange.hpp"
#include "error/error.hpp"

namespace varek::companion {

// Sends the request and reads the answer into the sink, then tells done,
// on the transport's own thread; the sink lives until then. In the program
// an exchange with the companion on the loop, over a kept or a new
// connection.
using asyncTransport = std::function<void(const httpRequest&, answerSink&, answerHandler done)>;

// Told what became of a call.
using statusHandler = std::function<void(status)>;
// Told what became of a state read, with the record it filled.
using stateHandler = std::function<void(status, companionState&)>;

// Each is told to done on the transport's thread, where the body is read.
void getStateThen(const asyncTransport& send, std::string_view path, stateHandler done);
void postAnswerThen(const asyncTransport& send, std::string_view path, const std::string& body,
                    statusHandler done);

}  // namespace varek::companion
