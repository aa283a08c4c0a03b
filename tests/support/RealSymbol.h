#pragma once
// For wrappers an executable defines in front of a library function: the
// library's own definition, found next in link order. Aborts when missing,
// since the wrapper has nothing to forward to.

#include <dlfcn.h>

#include <cstdlib>

namespace testsupport {

template <typename Fn>
Fn real(const char* name) {
    void* sym = dlsym(RTLD_NEXT, name);
    if (!sym) {
        abort();
    }
    return reinterpret_cast<Fn>(sym);
}

} // namespace testsupport
