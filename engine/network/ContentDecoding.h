#pragma once
// Undoes a response body's Content-Encoding as its bytes come, for the HTTP
// client (the SDKs' requests and XMLHttpRequest ride on it): a body decodes
// to its end, or it is no answer. curl decoded these bodies itself but let a
// stream that stopped early through (a gzip body cut in half, or without its
// CRC and length, came out as a 200 with the decoded prefix), so the client
// now takes the coded bytes (CURLOPT_HTTP_CONTENT_DECODING off) and decodes
// them here with the same libraries, keeping what curl checked:
//
// - the codings curl knew: gzip (x-gzip; zlib's detection, so a zlib
//   stream passes too), deflate (zlib's wrapper, or a raw stream when the
//   first two bytes are no zlib header), br, zstd, and identity; any other
//   fails the body once a byte of it comes (a body of no bytes, as a HEAD's
//   or a 304's, has nothing to decode);
// - at most kMaxCodings of them on one body (curl's limit);
// - what is decoded goes to the caller piece by piece, which bounds it.
//
// What curl did not bound: the work of stacked codings. A body of 2 KB
// coded five times over (gzip of gzip of ..., each step up to 1000 times
// larger) may unfold to gigabytes between the codings that the last one
// turns into little or nothing (empty gzip members), and the client's one
// network thread would decode it for seconds while every other exchange
// waits. The bytes handed from one coding to the next are bounded by
// kMaxStagedBytes per body: past it the body fails ("unfold to more than").
// Decoding stays on the network thread; with this bound the work of a body
// is linear in its coded bytes, kMaxStagedBytes and the caller's limit on
// what it decodes to. A single coding hands nothing between codings: its
// work is bounded by the caller's limit alone.
//
// What it adds: each coding must reach its own end exactly where the body
// ends. A stream that stops short, and bytes after its end that start no
// further gzip member or zstd frame, fail with why(). Codings are undone in
// the reverse of the order the answer lists them.
//
// Threads: one object per exchange, used by one thread at a time.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace engine::network {

class ContentDecoder {
public:
    static constexpr size_t kMaxCodings = 5;
    // The most bytes the codings of one body may hand each other (all steps together).
    static constexpr size_t kMaxStagedBytes = size_t(32) << 20;

    // Where decoded bytes go; false stops the decoding (the body is too large).
    class Output {
    public:
        virtual ~Output() = default;
        virtual bool take(const char* data, size_t size) = 0;
    };

    // A stage of the chain (one coding); defined in ContentDecoding.cpp.
    class Stage;

    ContentDecoder();
    ~ContentDecoder();
    ContentDecoder(const ContentDecoder&) = delete;
    ContentDecoder& operator=(const ContentDecoder&) = delete;

    // The value of one Content-Encoding field (a list); fields add up.
    void addField(std::string_view value);
    // A coding other than identity was named: the body needs decoding.
    bool active() const { return coded_; }
    // Forgets every field (a new answer's head).
    void reset();

    // Decodes coded bytes into out. False when the body cannot be decoded
    // (why()) or out stopped it.
    bool write(const char* data, size_t size, Output& out);
    // After the body's last byte: true when every coding ended there.
    bool finish(Output& out);
    const std::string& why() const { return why_; }

private:
    bool fail(std::string why);
    bool build();

    std::vector<std::string> codings_; // as listed, lower-cased, without identity
    bool coded_ = false;
    bool tooMany_ = false;
    bool started_ = false; // a body byte has come: the stages exist
    size_t staged_ = 0;    // bytes handed between codings (kMaxStagedBytes)
    std::vector<std::unique_ptr<Stage>> stages_; // in the order they are undone
    std::string why_;
};

} // namespace engine::network
