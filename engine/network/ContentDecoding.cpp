/*
 * Undoes the content codings of a body piece by piece, without gathering the body. addField
 * collects the names, the first write with bytes builds a chain of stages from them, and each
 * write pushes its bytes through the chain to the caller's Output. Pieces move on by nested calls,
 * so an error or refusal at one point returns as false through all the callers above it. The
 * stages share one error text and one count of intermediate bytes. Call finish after the last
 * write: only it notices a stream that was cut short.
 */
#include "engine/network/ContentDecoding.h"

#include <brotli/decode.h>
#include <zlib.h>
#include <zstd.h>


namespace engine::network {

namespace {

// Where a stage hands its pieces: the next stage, or the caller's output.
struct Next {
    // Borrowed, not owned: it must outlive the call it is passed to, so a stage must not keep a
    // Next after its write returns.
    const void* target;
    bool (*call)(const void* target, const unsigned char* data, size_t size);
    bool operator()(const unsigned char* data, size_t size) const { return call(target, data, size); }
};

// Output is made in pieces of this size.
constexpr size_t kPiece = 32 * 1024;

std::string trimmedLower(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    std::string out(text);
    // Only ASCII letters change, whatever the locale: " GZip" followed by a tab becomes "gzip".
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return out;
}

} // namespace

class ContentDecoder::Stage {
public:
    virtual ~Stage() = default;
    // Decodes in, handing each piece to next. False on a broken stream
    // (why set) or when next refused (why left empty).
    virtual bool write(const unsigned char* in, size_t size, const Next& next, std::string& why) = 0;
    // Whether the stream ended where its input did (why set when not).
    virtual bool ended(std::string& why) = 0;
};

namespace {

// gzip (and, as curl let through, a zlib stream): members in turn.
class ZlibStage final : public ContentDecoder::Stage {
public:
    // gzip: zlib's detection of either header; deflate: a zlib header, or
    // a raw stream when the first two bytes are none.
    explicit ZlibStage(bool gzip) : gzip_(gzip) {}
    ~ZlibStage() override {
        if (initialised_) inflateEnd(&z_);
    }

    bool write(const unsigned char* in, size_t size, const Next& next, std::string& why) override {
        if (!gzip_ && !initialised_) {
            // The first two bytes say whether a zlib header is there.
            head_.append(reinterpret_cast<const char*>(in), size);
            // A single byte cannot decide, so it waits in head_ for the next write.
            if (head_.size() < 2) return true;
            const auto cmf = static_cast<unsigned char>(head_[0]), flg = static_cast<unsigned char>(head_[1]);
            // The three tests are method 8, a window code of at most 7, and a 16-bit value
            // divisible by 31. For 0x78 0x9c: the low four bits are 8, the high four are 7, and
            // 30876 is 31 * 996, so a zlib header is there.
            const bool zlibHeader = (cmf & 0x0f) == 8 && (cmf >> 4) <= 7 && (cmf * 256 + flg) % 31 == 0;
            if (!start(zlibHeader ? MAX_WBITS : -MAX_WBITS, why)) return false;
            // Feeds all the held bytes, not just this write's: the header bytes may have come in
            // an earlier one.
            const std::string held = std::move(head_);
            return feed(reinterpret_cast<const unsigned char*>(held.data()), held.size(), next, why);
        }
        if (!initialised_ && !start(MAX_WBITS + 32, why)) return false;
        return feed(in, size, next, why);
    }

    bool ended(std::string& why) override {
        // Before the decoder starts, a held byte means a deflate stream cut after one byte, while
        // an empty head_ means no input came. Once started, only an open stream counts as cut
        // short.
        if (!initialised_ ? head_.empty() : !inStream_) return true;
        why = std::string(gzip_ ? "the gzip" : "the deflate") + " stream ends before its end (cut short)";
        return false;
    }

private:
    bool start(int windowBits, std::string& why) {
        if (inflateInit2(&z_, windowBits) != Z_OK) {
            why = "out of memory for the decoder";
            return false;
        }
        initialised_ = true;
        return true;
    }

    // Decodes all of the input, crossing from one gzip member to the next where needed. The state
    // stays in z_ between calls, so a stream may be split at any byte.
    bool feed(const unsigned char* in, size_t size, const Next& next, std::string& why) {
        z_.next_in = const_cast<unsigned char*>(in);
        z_.avail_in = uInt(size);
        // On the stack of each stage: with three codings, a piece on its way to the output has
        // three such buffers live, 96 KiB.
        unsigned char out[kPiece];
        while (z_.avail_in > 0) {
            if (!inStream_) {
                // After a gzip member another may follow; after a deflate
                // stream nothing may.
                if (!gzip_ && finishedOne_) {
                    why = "data after the end of the deflate stream";
                    return false;
                }
                // The reset keeps the window bits from start, so the next member's header is
                // detected afresh.
                if (finishedOne_ && inflateReset(&z_) != Z_OK) {
                    why = "the gzip decoder could not start again";
                    return false;
                }
                // Set as soon as one byte is there, before inflate sees it, so that a member cut
                // inside its header is also found by ended.
                inStream_ = true;
            }
            for (;;) {
                z_.next_out = out;
                z_.avail_out = uInt(sizeof out);
                const int result = inflate(&z_, Z_NO_FLUSH);
                const size_t made = sizeof out - z_.avail_out;
                // Passed on before the result is looked at, so bytes decoded ahead of an error
                // still reach the next stage.
                if (made > 0 && !next(out, made)) return false;
                if (result == Z_STREAM_END) {
                    inStream_ = false;
                    finishedOne_ = true;
                    break;
                }
                // Z_BUF_ERROR is no failure here: when the last input exactly filled the buffer,
                // the loop asks once more, and inflate answers so if it has nothing left to give.
                if (result != Z_OK && result != Z_BUF_ERROR) {
                    why = std::string(gzip_ ? "the gzip" : "the deflate") + " stream is broken (" +
                          (z_.msg ? z_.msg : "error " + std::to_string(result)) + ")";
                    return false;
                }
                if (z_.avail_out > 0) break; // all the input there is has been taken
            }
            // Input ran out within the stream; inStream_ stays true and the next call carries on
            // from there.
            if (inStream_) break;
        }
        return true;
    }

    const bool gzip_;
    z_stream z_{};
    bool initialised_ = false;
    bool inStream_ = false;    // a stream (a gzip member) has begun and not ended
    bool finishedOne_ = false; // a stream ended
    std::string head_;         // deflate: the bytes before the header is known
};

class BrotliStage final : public ContentDecoder::Stage {
public:
    BrotliStage() : state_(BrotliDecoderCreateInstance(nullptr, nullptr, nullptr)) {}
    ~BrotliStage() override {
        if (state_) BrotliDecoderDestroyInstance(state_);
    }

    bool write(const unsigned char* in, size_t size, const Next& next, std::string& why) override {
        if (!state_) {
            why = "out of memory for the decoder";
            return false;
        }
        // Lets ended tell a stage that was given no bytes, which is fine, from one whose stream
        // was cut.
        started_ = started_ || size > 0;
        if (done_ && size > 0) {
            why = "data after the end of the br stream";
            return false;
        }
        unsigned char out[kPiece];
        for (;;) {
            size_t availableOut = sizeof out;
            unsigned char* nextOut = out;
            // The decoder moves in and lowers size itself, so each turn resumes where the last
            // stopped, and a size above 0 after success counts the bytes behind the stream.
            const BrotliDecoderResult result = BrotliDecoderDecompressStream(state_, &size, &in, &availableOut, &nextOut, nullptr);
            const size_t made = sizeof out - availableOut;
            if (made > 0 && !next(out, made)) return false;
            if (result == BROTLI_DECODER_RESULT_ERROR) {
                why = std::string("the br stream is broken (") +
                      BrotliDecoderErrorString(BrotliDecoderGetErrorCode(state_)) + ")";
                return false;
            }
            if (result == BROTLI_DECODER_RESULT_SUCCESS) {
                done_ = true;
                if (size > 0) {
                    why = "data after the end of the br stream";
                    return false;
                }
                return true;
            }
            // The one result left is a full output buffer, which goes round again with an empty
            // one.
            if (result == BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT) return true;
        }
    }

    bool ended(std::string& why) override {
        if (done_ || !started_) return true;
        why = "the br stream ends before its end (cut short)";
        return false;
    }

private:
    BrotliDecoderState* state_;
    bool started_ = false;
    bool done_ = false;
};

// zstd: frames in turn.
class ZstdStage final : public ContentDecoder::Stage {
public:
    ZstdStage() : stream_(ZSTD_createDStream()) {
        if (stream_) ZSTD_initDStream(stream_);
    }
    ~ZstdStage() override {
        if (stream_) ZSTD_freeDStream(stream_);
    }

    bool write(const unsigned char* in, size_t size, const Next& next, std::string& why) override {
        if (!stream_) {
            why = "out of memory for the decoder";
            return false;
        }
        ZSTD_inBuffer input{in, size, 0};
        unsigned char out[kPiece];
        // The second condition covers input that is used up while decoded bytes still wait inside
        // the decoder because the buffer was full.
        while (input.pos < input.size || lastHint_ != 0) {
            ZSTD_outBuffer output{out, sizeof out, 0};
            const size_t hint = ZSTD_decompressStream(stream_, &output, &input);
            if (ZSTD_isError(hint)) {
                why = std::string("the zstd stream is broken (") + ZSTD_getErrorName(hint) + ")";
                return false;
            }
            // The return value is 0 once a frame is fully decoded and flushed. Further input then
            // begins another frame, which makes it nonzero again.
            inFrame_ = hint != 0;
            lastHint_ = hint;
            if (output.pos > 0 && !next(out, output.pos)) return false;
            // More output waits only while the buffer came back full.
            if (output.pos < output.size && input.pos == input.size) break;
        }
        return true;
    }

    bool ended(std::string& why) override {
        if (!inFrame_) return true;
        why = "the zstd stream ends before its end (cut short)";
        return false;
    }

private:
    ZSTD_DStream* stream_;
    bool inFrame_ = false; // a frame has begun and not ended
    size_t lastHint_ = 0;
};

} // namespace

ContentDecoder::ContentDecoder() = default;
ContentDecoder::~ContentDecoder() = default;

// May be called once per header field; the names add up in order. "gzip, identity, BR" adds gzip
// and br. Names added after the first write with bytes have no effect until reset, as the chain is
// built once.
void ContentDecoder::addField(std::string_view value) {
    for (size_t start = 0; start <= value.size();) {
        size_t comma = value.find(',', start);
        if (comma == std::string_view::npos) comma = value.size();
        std::string coding = trimmedLower(value.substr(start, comma - start));
        start = comma + 1;
        if (coding.empty() || coding == "identity") continue;
        if (codings_.size() == kMaxCodings) {
            // Only noted here, since this method returns nothing; build turns it into the error.
            tooMany_ = true;
            continue;
        }
        codings_.push_back(std::move(coding));
        coded_ = true;
    }
}

// Also drops the codings, so addField must be called again before the next body.
void ContentDecoder::reset() {
    codings_.clear();
    coded_ = tooMany_ = started_ = false;
    staged_ = 0;
    stages_.clear();
    why_.clear();
}

bool ContentDecoder::fail(std::string why) {
    why_ = std::move(why);
    return false;
}

// For "gzip, br" the body was gzipped first, so the chain is br, then gzip. A failure leaves why_
// set, which makes later writes and finish return false.
bool ContentDecoder::build() {
    started_ = true;
    if (tooMany_) return fail("more than " + std::to_string(kMaxCodings) + " content codings");
    // Undone in the reverse of the order they were applied.
    for (auto it = codings_.rbegin(); it != codings_.rend(); ++it) {
        if (*it == "gzip" || *it == "x-gzip") stages_.push_back(std::make_unique<ZlibStage>(true));
        else if (*it == "deflate") stages_.push_back(std::make_unique<ZlibStage>(false));
        else if (*it == "br") stages_.push_back(std::make_unique<BrotliStage>());
        else if (*it == "zstd") stages_.push_back(std::make_unique<ZstdStage>());
        else return fail("a content coding nobody asked for: " + it->substr(0, 40));
    }
    return true;
}

namespace {

// A point of the chain: the stage at index, or out past the last.
struct Link {
    std::vector<std::unique_ptr<ContentDecoder::Stage>>* stages;
    size_t index;
    ContentDecoder::Output* out;
    std::string* why;
    size_t* staged; // bytes handed from one coding to the next so far

    static bool call(const void* target, const unsigned char* data, size_t size) {
        const Link& link = *static_cast<const Link*>(target);
        if (link.index == link.stages->size()) return link.out->take(reinterpret_cast<const char*>(data), size);
        // Stage 0 takes the body as received, which is not counted, nor is what goes to out. With
        // two codings only the bytes from the first stage to the second count, summed over the
        // whole body.
        if (link.index > 0) {
            *link.staged += size;
            if (*link.staged > ContentDecoder::kMaxStagedBytes) {
                *link.why = "the content codings unfold to more than " +
                            std::to_string(ContentDecoder::kMaxStagedBytes >> 20) + " MiB between them";
                return false;
            }
        }
        // Lives on this stack frame, which is enough because the stage's write makes all its calls
        // to the next link before it returns.
        const Link after{link.stages, link.index + 1, link.out, link.why, link.staged};
        return (*link.stages)[link.index]->write(data, size, Next{&after, &Link::call}, *link.why);
    }
};

} // namespace

bool ContentDecoder::write(const char* data, size_t size, Output& out) {
    if (!why_.empty()) return false;
    // Returns before build, so a body without bytes does not fail on an unknown coding.
    if (size == 0) return true;
    if (!started_ && !build()) return false;
    const Link first{&stages_, 0, &out, &why_, &staged_};
    return Link::call(&first, reinterpret_cast<const unsigned char*>(data), size);
}

// The output is not needed: the stages pass on all they can decode during write. They are asked in
// chain order, so the error names the outermost stream that was cut.
bool ContentDecoder::finish(Output&) {
    if (!why_.empty()) return false;
    if (!started_) return true; // a body of no bytes is empty, whatever its coding
    for (auto& stage : stages_) {
        if (!stage->ended(why_)) return false;
    }
    return true;
}

} // namespace engine::network
