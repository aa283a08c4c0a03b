// libFuzzer target: response header lines joined into the header text
// (engine/network/HeaderLines.h), checked against a plain join that looks
// for each name among all lines so far, under ASan and UBSan. The input is
// the lines of one or more responses, one per '\n' (a line starting with
// "HTTP/" begins a new response, as curl hands over a redirect's or an
// interim answer's header).
#include "engine/network/HeaderLines.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

using engine::network::HeaderJoiner;

namespace {

char lower(char c) { return c >= 'A' && c <= 'Z' ? char(c + ('a' - 'A')) : c; }

// The join as it was first written: every stored line scanned per name.
void referenceAdd(std::string& text, std::string_view line) {
    std::string_view name, value;
    if (!engine::network::splitHeaderLine(line, name, value)) return;
    size_t at = 0;
    while (at < text.size()) {
        size_t next = text.find('\n', at + 1);
        if (next == std::string::npos) next = text.size();
        bool same = next - at > name.size() + 1 && text[at + 1 + name.size()] == ':';
        for (size_t i = 0; same && i < name.size(); ++i) same = lower(text[at + 1 + i]) == lower(name[i]);
        if (same) {
            text.insert(next, ", " + std::string(value));
            return;
        }
        at = next;
    }
    text += '\n';
    text += name;
    text += ": ";
    text += value;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    HeaderJoiner joiner;
    std::vector<char> text;
    std::string reference;
    auto compare = [&] {
        joiner.finish(text);
        if (std::string_view(text.data(), text.size()) != reference) __builtin_trap();
    };
    while (!input.empty()) {
        size_t end = input.find('\n');
        std::string_view line = input.substr(0, end == std::string_view::npos ? input.size() : end + 1);
        input.remove_prefix(line.size());
        if (line.substr(0, 5) == "HTTP/") {
            compare();
            text.clear();
            reference.clear();
            joiner.reset();
            continue;
        }
        joiner.add(text, line);
        referenceAdd(reference, line);
    }
    compare();
    return 0;
}
