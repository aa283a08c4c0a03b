#pragma once
// Writes an XML property list out as JSON text, for the scripts' plist parser.
// Main thread only: the process-wide instance keeps its state in fields.

#include "engine/files/SAXParser.h"

#include <string>
#include <vector>

namespace engine {

class PlistJsonDelegator : public SAXDelegator {
public:
    // The process-wide instance, created on first use and never destroyed;
    // null (with a log line) when it cannot be allocated.
    static PlistJsonDelegator* getInstance();

    // The JSON text of the property list, or "" (with a log line) when the
    // XML is malformed or is not a property list. Strings and keys are
    // escaped, a newline in them becomes a space; a number that is not a
    // JSON number becomes null; dates and data become strings of their text.
    std::string parseText(const std::string& text);

    // The parser the script-side PlistParser wraps.
    SAXParser* getParser() { return &_parser; }

    void elementStarted(SAXParser* context, const char* name, const char** atts) override;
    void elementEnded(SAXParser* context, const char* name) override;
    void textFound(SAXParser* context, const char* text, size_t length) override;

private:
    PlistJsonDelegator() = default;

    // Where the next element may go, so that the output is always JSON.
    struct Container {
        bool isDict;
        bool expectsKey; // dicts alternate key, value
    };

    void fail(const char* why, const char* name);
    void valueEnded();

    SAXParser _parser;
    std::string _result;
    bool _isStoringCharacters = false;
    std::string _currentValue;

    std::vector<Container> _containers;
    bool _inScalar = false;      // inside string, integer, key, ... where no element may start
    bool _hasTopValue = false;   // a plist holds one value
    bool _failed = false;
};

} // namespace engine
