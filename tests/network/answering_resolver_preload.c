// Preloaded into a program (LD_PRELOAD): a resolver that answers every name
// with 127.0.0.1 and writes each name asked, one a line, to the file named
// by ENGINE_TEST_RESOLVER_LOG (appended; nothing is written without it).
// Addresses as written (numeric) are answered as the C library answers
// them, and logged too. So a test sees exactly which names a client looked
// up, and every client reaches a server of the test on this machine
// whatever name it asked.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <netdb.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

typedef int (*getaddrinfo_fn)(const char*, const char*, const struct addrinfo*, struct addrinfo**);

static void record(const char* node) {
    const char* path = getenv("ENGINE_TEST_RESOLVER_LOG");
    if (!path || !*path) return;
    int fd = open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return;
    // One write per line: lines of two threads never mix.
    char line[1024];
    size_t length = strnlen(node, sizeof line - 2);
    memcpy(line, node, length);
    line[length] = '\n';
    ssize_t ignored = write(fd, line, length + 1);
    (void)ignored;
    close(fd);
}

__attribute__((visibility("default"))) int getaddrinfo(const char* node, const char* service,
                                                       const struct addrinfo* hints, struct addrinfo** result) {
    static getaddrinfo_fn real = 0;
    if (!real) real = (getaddrinfo_fn)dlsym(RTLD_NEXT, "getaddrinfo");
    if (!node) return real(node, service, hints, result);
    record(node);
    struct addrinfo numeric = {0};
    numeric.ai_flags = AI_NUMERICHOST;
    numeric.ai_family = AF_UNSPEC;
    struct addrinfo* probe = 0;
    if (real(node, 0, &numeric, &probe) == 0) {
        freeaddrinfo(probe);
        return real(node, service, hints, result);
    }
    // A name: this machine, in the family asked (IPv4 unless only IPv6 is).
    return real(hints && hints->ai_family == AF_INET6 ? "::1" : "127.0.0.1", service, hints, result);
}
