#pragma once
// Keeps an SDK test on this machine. Include in exactly one source file of
// a test executable: it defines that executable's own getaddrinfo (found
// before the C library's, also by curl's resolver thread and GLib's, with no
// preloaded library, so it works in the sanitizer builds too). Every name
// asked is recorded; "localhost" and numeric addresses go on to the C
// library, any other name is refused without a lookup and recorded as a
// stray. The open-socket hook refuses and records any address outside
// 127.0.0.0/8 and ::1; install it with platform::net::setOpenSocketHook.
// Fixtures check strays() and refusedSockets() are empty.
//
// Any thread.

#include "tests/support/LookupRecord.h"
#include "tests/support/RealSymbol.h"

#include <netdb.h>

extern "C" __attribute__((visibility("default"))) int getaddrinfo(const char* node, const char* service,
                                                                  const struct addrinfo* hints,
                                                                  struct addrinfo** result) {
    using namespace testsupport::lookup;
    {
        std::lock_guard<std::mutex> lock(record().mutex);
        record().names.emplace_back(node ? node : "");
        if (!numericOrLocal(node)) {
            record().strays.emplace_back(node);
            return EAI_NONAME;
        }
    }
    using Fn = int (*)(const char*, const char*, const struct addrinfo*, struct addrinfo**);
    static Fn real = testsupport::real<Fn>("getaddrinfo");
    return real(node, service, hints, result);
}
