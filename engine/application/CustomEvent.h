#pragma once
// A named native event, sent to the listeners registered under its name.
// Plain data: any thread.

#include <string>

namespace engine {

class CustomEvent {
public:
    explicit CustomEvent(std::string name) : name(std::move(name)) {}
    virtual ~CustomEvent() = default;

    std::string name;
};

} // namespace engine
