/*
 * Offers event-style XML reading on top of tinyxml2. parse builds the whole document first and
 * then walks it with XmlSaxHander, which passes each element and text to the parser's delegator in
 * document order. Malformed XML therefore produces no events at all.
 */
#include "engine/files/SAXParser.h"

#include "engine/foundation/Log.h"

#include <tinyxml2.h>

#include <cstring>
#include <vector>

namespace engine {

namespace {

// Turns the walk over a parsed document into the delegator's three events.
class XmlSaxHander : public tinyxml2::XMLVisitor {
public:
    explicit XmlSaxHander(SAXParser* parser) : _parser(parser) {}

    bool VisitEnter(const tinyxml2::XMLElement& element, const tinyxml2::XMLAttribute* attribute) override {
        _attributes.clear();
        for (; attribute; attribute = attribute->Next()) {
            _attributes.push_back(attribute->Name());
            _attributes.push_back(attribute->Value());
        }
        // Names and values alternate up to a closing null: version="1.0" gives "version", "1.0",
        // null. The strings belong to the document, so a delegator must copy what it wants to
        // keep.
        _attributes.push_back(nullptr);
        if (auto* delegator = _parser->getDelegator()) {
            delegator->elementStarted(_parser, element.Value(), _attributes.data());
        }
        // Always continues the walk, so a delegator that has failed must ignore later events
        // itself.
        return true;
    }

    bool VisitExit(const tinyxml2::XMLElement& element) override {
        if (auto* delegator = _parser->getDelegator()) {
            delegator->elementEnded(_parser, element.Value());
        }
        return true;
    }

    bool Visit(const tinyxml2::XMLText& text) override {
        if (auto* delegator = _parser->getDelegator()) {
            const char* value = text.Value();
            delegator->textFound(_parser, value, std::strlen(value));
        }
        return true;
    }

private:
    SAXParser* _parser;
    std::vector<const char*> _attributes; // reused between elements
};

} // namespace

bool SAXParser::init(const char* /*encoding*/) {
    return true;
}

bool SAXParser::parse(const char* xmlData, size_t dataLength) {
    FAIL_IF(!xmlData || dataLength == 0, false, "no XML to parse");
    // The first argument turns on entity decoding, so a&amp;b reaches textFound as a&b.
    tinyxml2::XMLDocument document(true, tinyxml2::PRESERVE_WHITESPACE);
    document.Parse(xmlData, dataLength);
    FAIL_IF(document.Error(), false, "malformed XML at line %d: %s", document.ErrorLineNum(), document.ErrorName());
    XmlSaxHander handler(this);
    return document.Accept(&handler);
}

} // namespace engine
