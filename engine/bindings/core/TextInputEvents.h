#pragma once
// The input box's events for the scripts: "input", "confirm" and
// "complete" with the text, delivered to `jsb.onTextInput` when it is a
// function. The function found is kept (rooted) until the next script-engine
// cleanup; without one the event is dropped and nothing is kept. The
// application hands this to InputBox::setEventHandler. Main thread only.

#include <string>

namespace jsb {

void deliverTextInput(const char* event, const std::string& text);

} // namespace jsb
