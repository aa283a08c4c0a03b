// A class registered under another base: the channel factory must not make it.

#include "platform/runtime/ClassRegistry.h"

namespace {

struct OtherBase {
    virtual ~OtherBase() = default;
};
struct NotAChannel : OtherBase {};

PLATFORM_REGISTER_CLASS(NotAChannel, OtherBase);

} // namespace
