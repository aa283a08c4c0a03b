#pragma once
// Event-style XML parsing over tinyxml2: the document is parsed whole, then
// walked, and each element start, element end and text run is handed to a
// delegator. The parser and its delegator are used by one thread at a time.

#include <cstddef>

namespace engine {

class SAXParser;

// Receives the events of one parse. `atts` is a null-terminated array of
// C strings holding attribute names and values alternately, in document order.
class SAXDelegator {
public:
    virtual ~SAXDelegator() = default;
    virtual void elementStarted(SAXParser* context, const char* name, const char** atts) = 0;
    virtual void elementEnded(SAXParser* context, const char* name) = 0;
    virtual void textFound(SAXParser* context, const char* text, size_t length) = 0;
};

class SAXParser {
public:
    SAXParser() = default;
    ~SAXParser() = default;

    // Any encoding is accepted: tinyxml2 reads UTF-8 only and passes other
    // bytes through unchanged.
    bool init(const char* encoding);
    void setDelegator(SAXDelegator* delegator) { _delegator = delegator; }
    SAXDelegator* getDelegator() const { return _delegator; }

    // False, with a log line and no events, when the XML is malformed or empty.
    bool parse(const char* xmlData, size_t dataLength);

private:
    SAXDelegator* _delegator = nullptr; // not owned
};

} // namespace engine
