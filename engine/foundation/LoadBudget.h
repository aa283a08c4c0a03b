#pragma once
// What one skeleton load may make: kTimesFile times the file's bytes plus
// kBaseBytes. A skeleton file can come by hot update, so a small file must
// not be able to make memory out of proportion to itself. The readers of
// both skeleton runtimes and the armature build count what they make as
// they make it (records, vertices, keys, frames, names, child armatures),
// in bytes, and stop at the first count past the budget; the runtimes'
// READMEs say how the numbers were chosen. Header-only: the skeleton
// runtimes, which link no modules, use it. One per load, on the thread of
// that load.

#include <cstddef>
#include <string>
#include <utility>

namespace engine {

class LoadBudget {
public:
    static constexpr std::size_t kTimesFile = 16;
    static constexpr std::size_t kBaseBytes = 2u << 20;

    // `what` names the load in the refusal: a file's path, or a kind of
    // data read from memory.
    LoadBudget(std::size_t fileBytes, std::string what)
        : what_(std::move(what)),
          file_(fileBytes),
          limit_(fileBytes > kLargest / kTimesFile ? kLargest : fileBytes * kTimesFile + kBaseBytes) {}

    // Counts `bytes` more; false once the count has passed the budget (and
    // from then on).
    bool take(std::size_t bytes) {
        if (exceeded() || bytes > limit_ - made_) {
            made_ = limit_ + 1;
            return false;
        }
        made_ += bytes;
        return true;
    }
    bool exceeded() const { return made_ > limit_; }
    // What was counted so far: a measure of what the load made.
    std::size_t made() const { return made_; }
    std::size_t fileBytes() const { return file_; }

    // The refusal's text: what was loaded, the file's size and the budget.
    std::string refusal() const {
        return "the load of " + what_ + " (" + std::to_string(file_) + " bytes) would make more than " +
               std::to_string(limit_) + " bytes, past its load budget (" + std::to_string(kTimesFile) +
               " times the file's size and " + std::to_string(kBaseBytes >> 20) + " MiB)";
    }

private:
    static constexpr std::size_t kLargest = ~std::size_t(0) / 2;

    std::string what_;
    std::size_t file_;
    std::size_t limit_;
    std::size_t made_ = 0;
};

} // namespace engine
