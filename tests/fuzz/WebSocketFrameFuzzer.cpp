// libFuzzer target: the client's reading of a server's frames, under ASan
// and UBSan. The first byte is the size limit (0 to 255 bytes, so that the
// fuzzer reaches it from both sides), the second the length of the pieces
// the rest is cut into (0: a byte at a time). Read whole and read in
// pieces, the stream must give the same messages, pings, close and fault;
// no message is over the limit, no ping over 125 bytes, and nothing comes
// after a fault or the close frame.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/net/WebSocketFrameReader.h"

using platform::net::WebSocketFrameReader;

namespace {

struct Record : WebSocketFrameReader::Listener {
    explicit Record(uint64_t limit) : limit(limit) {}
    void onMessage(bool binary, std::string&& data) override {
        if (data.size() > limit || over) __builtin_trap();
        events.push_back((binary ? "b" : "t") + data);
    }
    void onPing(const std::string& payload) override {
        if (payload.size() > 125 || over) __builtin_trap();
        events.push_back("p" + payload);
    }
    void onClose(uint16_t status, uint16_t answer) override {
        if (over) __builtin_trap();
        events.push_back("c" + std::to_string(status) + "/" + std::to_string(answer));
    }
    uint64_t limit;
    bool over = false; // a fault or the close frame came: nothing more may
    std::vector<std::string> events;
};

std::vector<std::string> read(const uint8_t* data, size_t size, size_t piece, uint64_t limit) {
    WebSocketFrameReader reader(limit);
    Record record(limit);
    for (size_t at = 0; at < size; at += piece) {
        const size_t n = size - at < piece ? size - at : piece;
        reader.feed(reinterpret_cast<const char*>(data) + at, n, record);
        if (reader.fault() || reader.closed()) record.over = true;
    }
    record.events.push_back("fault " + std::to_string(reader.fault()));
    return record.events;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const uint64_t limit = data[0];
    const size_t piece = data[1] ? data[1] : 1;
    if (read(data + 2, size - 2, size, limit) != read(data + 2, size - 2, piece, limit)) __builtin_trap();
    return 0;
}
