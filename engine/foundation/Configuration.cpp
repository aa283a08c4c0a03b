/*
 * Gathers what the current GL context reports and keeps it both as typed fields and as a map of
 * named values. getInstance creates the shared object and fills it through gatherGPUInfo, which
 * passes the extension string on to setExtensions. GL is queried only while gathering; later
 * lookups read the stored results, so they need no context.
 */
#include "engine/foundation/Configuration.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include "engine/foundation/Log.h"

#include <GLES2/gl2.h>

#include <atomic>
#include <new>

namespace engine {

namespace {

// GL_MAX_SAMPLES_APPLE / GL_MAX_SAMPLES: the multisample extension's limit.
constexpr GLenum kMaxSamples = 0x8D57;

// glGetString returns null on failure, and a std::string must not be built from null.
std::string glString(GLenum name) {
    const GLubyte* text = glGetString(name);
    return text ? reinterpret_cast<const char*>(text) : "";
}

int glInteger(GLenum name) {
    // A driver without the query leaves the value untouched and raises
    // GL_INVALID_ENUM: keep 0 and do not leave the error for the next caller.
    GLint value = 0;
    glGetIntegerv(name, &value);
    // This also discards errors that earlier GL calls left pending.
    while (glGetError() != GL_NO_ERROR) {
    }
    return value;
}

} // namespace

Configuration* Configuration::getInstance() {
    static std::atomic<Configuration*> instance{nullptr};
    Configuration* configuration = instance.load(std::memory_order_acquire);
    if (configuration) {
        return configuration;
    }
    configuration = new (std::nothrow) Configuration();
    FAIL_IF(!configuration, nullptr, "out of memory");
    configuration->gatherGPUInfo();
#if defined(__SANITIZE_ADDRESS__)
    // Lives as long as the process, by design.
    __lsan_ignore_object(configuration);
#endif
    // Published only once filled: the release store pairs with the acquire load above, so a thread
    // that sees the pointer also sees the gathered values.
    instance.store(configuration, std::memory_order_release);
    return configuration;
}

// Touches no GL: until gatherGPUInfo or setExtensions runs, limits are 0, flags false and the map
// empty. setExtensions can therefore be tried without a context.
Configuration::Configuration() = default;

Configuration::~Configuration() = default;

void Configuration::gatherGPUInfo() {
    _valueDict["gl.vendor"] = Value(glString(GL_VENDOR));
    _valueDict["gl.renderer"] = Value(glString(GL_RENDERER));
    _valueDict["gl.version"] = Value(glString(GL_VERSION));

    const GLubyte* extensions = glGetString(GL_EXTENSIONS);

    _maxTextureSize = glInteger(GL_MAX_TEXTURE_SIZE);
    _valueDict["gl.max_texture_size"] = Value(_maxTextureSize);
    // The combined limit counts vertex and fragment shader units together, so a fragment shader
    // alone may be allowed fewer.
    _maxTextureUnits = glInteger(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS);
    _valueDict["gl.max_texture_units"] = Value(_maxTextureUnits);
    _maxSamplesAllowed = glInteger(kMaxSamples);
    _valueDict["gl.max_samples_allowed"] = Value(_maxSamplesAllowed);

    setExtensions(reinterpret_cast<const char*>(extensions));

    // These three are fixed values, not read from GL or from the build settings.
    _valueDict["compiled_with_profiler"] = Value(false);
    _valueDict["compiled_with_gl_state_cache"] = Value(true);
    _valueDict["build_type"] = Value("RELEASE");
}

void Configuration::setExtensions(const char* extensions) {
    // Must come before the table below, whose has() calls search this member. A null string
    // becomes empty and matches nothing.
    _glExtensions = extensions ? extensions : "";
    // Substring matches, as the names are written: the BGRA name has three
    // eights, and any "..._vertex_array_object" extension counts.
    auto has = [this](const char* name) { return _glExtensions.find(name) != std::string::npos; };
    // Each row ties a map key to its field, so the two cannot disagree, and a repeated call also
    // resets flags whose extension is gone. A driver listing "GL_IMG_texture_format_BGRA8888"
    // matches the shorter name here. "gl.supports_ETC1" tells what the driver lists, although
    // supportsETC() returns false regardless.
    const struct {
        const char* key;
        bool* flag;
        bool value;
    } flags[] = {
        {"gl.supports_ETC1", &_supportsETC1, has("GL_OES_compressed_ETC1_RGB8_texture")},
        {"gl.supports_S3TC", &_supportsS3TC, has("GL_EXT_texture_compression_s3tc")},
        {"gl.supports_ATITC", &_supportsATITC, has("GL_AMD_compressed_ATC_texture")},
        {"gl.supports_PVRTC", &_supportsPVRTC, has("GL_IMG_texture_compression_pvrtc")},
        {"gl.supports_NPOT", &_supportsNPOT, true},
        {"gl.supports_BGRA8888", &_supportsBGRA8888, has("GL_IMG_texture_format_BGRA888")},
        {"gl.supports_discard_framebuffer", &_supportsDiscardFramebuffer,
         has("GL_EXT_discard_framebuffer")},
        {"gl.supports_vertex_array_object", &_supportsShareableVAO, has("vertex_array_object")},
        {"gl.supports_OES_map_buffer", &_supportsOESMapBuffer, has("GL_OES_mapbuffer")},
        {"gl.supports_OES_depth24", &_supportsOESDepth24, has("GL_OES_depth24")},
        {"gl.supports_OES_packed_depth_stencil", &_supportsOESPackedDepthStencil,
         has("GL_OES_packed_depth_stencil")},
    };
    for (const auto& flag : flags) {
        *flag.flag = flag.value;
        _valueDict[flag.key] = Value(flag.value);
    }
}

// Returns a reference, not a copy, and looks up with find because operator[] would add the missing
// key.
const Value& Configuration::getValue(const std::string& key) const {
    auto found = _valueDict.find(key);
    return found != _valueDict.end() ? found->second : Value::Null;
}

} // namespace engine
