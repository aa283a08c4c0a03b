// libFuzzer target: engine::PlistValue::parse on arbitrary bytes (XML and
// binary property lists, with the depth checks that run before libplist),
// then the XML form of whatever reads, under ASan and UBSan.
#include "engine/files/PlistValue.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Refusals log a line each; keep the fuzzer's own output readable.
    std::freopen("/dev/null", "w", stdout);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    engine::Value root;
    if (!engine::PlistValue::parse(reinterpret_cast<const char*>(data), size, root)) return 0;
    std::string xml;
    if (root.getType() == engine::Value::Type::MAP)
        engine::PlistValue::toXml(root.asValueMap(), xml);
    else if (root.getType() == engine::Value::Type::VECTOR)
        engine::PlistValue::toXml(root.asValueVector(), xml);
    // Read what we wrote too (libplist may refuse text it wrote itself, as
    // with control characters, so a refusal is no finding).
    if (!xml.empty()) {
        engine::Value again;
        engine::PlistValue::parse(xml.data(), xml.size(), again);
    }
    return 0;
}
