// The service's log: one line per answered request and one per error, to standard error.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace scores_log {

// Where whole lines go (without their line end); standard error when none is set. Lines from many
// threads never interleave.
using Sink = std::function<void(const std::string& line)>;
// Returns the sink it replaces, so a test can put it back.
Sink set_sink(Sink sink);

// The request the calling thread now answers: error lines logged meanwhile name it, and its request
// line gives the time since this call. `id` tells this request from a later one on the same thread.
void request_started(const void* id, std::string_view address, std::string_view route);
// "<time> <address> <route> <status> <ms>ms"; the duration is "-" when the request never started
// (refused while its header was read).
void request_answered(const void* id, std::string_view address, std::string_view route, int status);
// "<time> <address> <route> error: <message>", with the thread's current request, else "- -".
void error(std::string_view message);
// "<time> - <what> <message>": work of the service's own, not a request (a replay that was judged).
void note(std::string_view what, std::string_view message);

}  // namespace scores_log
