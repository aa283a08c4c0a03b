/*
 * Compares the graphics configuration with what the GL driver reports, and checks how capability
 * flags follow from an extension string. The fixture tests share one headless context that is made
 * current before each of them: the first reads the shared instance, the second gives made-up
 * strings to fresh objects. The last test needs a driver without multisampling, so it makes its
 * own context in a child process once the environment is set.
 */
#include "engine/foundation/Configuration.h"

#include "platform/gl/Surface.h"

#include <GLES2/gl2.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

using engine::Configuration;
using engine::Value;

// One headless Mesa context for the suite: the configuration is read once per
// process, so the context must be current before the first getInstance.
class ConfigurationTest : public ::testing::Test {
protected:
    // release() gives up the unique_ptr's ownership, so the static pointer owns the surface until
    // TearDownTestSuite deletes it.
    static void SetUpTestSuite() { surface = platform::Surface::create(platform::SurfaceOptions{}).release(); }
    static void TearDownTestSuite() {
        delete surface;
        surface = nullptr;
    }
    void SetUp() override {
        // A surface that could not be created stops the test here, before its body can use GL
        // without a context.
        ASSERT_NE(surface, nullptr);
        ASSERT_TRUE(surface->makeCurrent());
    }

    static platform::Surface* surface;
};
platform::Surface* ConfigurationTest::surface = nullptr;

// glGetString returns null on an error, and a std::string must not be built from null, so that
// case becomes an empty string.
std::string glText(GLenum name) {
    const GLubyte* text = glGetString(name);
    return text ? reinterpret_cast<const char*>(text) : "";
}

TEST_F(ConfigurationTest, ReadsMesasStringsAndLimits) {
    Configuration* configuration = Configuration::getInstance();
    ASSERT_NE(configuration, nullptr);
    EXPECT_EQ(configuration, Configuration::getInstance());
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR)); // nothing left pending by the queries

    EXPECT_EQ(configuration->getValue("gl.vendor").asString(), glText(GL_VENDOR));
    EXPECT_EQ(configuration->getValue("gl.renderer").asString(), glText(GL_RENDERER));
    // Ties the test to Mesa's software renderer, so the expectations below are about a known
    // driver.
    EXPECT_NE(configuration->getValue("gl.renderer").asString().find("llvmpipe"), std::string::npos);
    EXPECT_NE(configuration->getValue("gl.version").asString().find("OpenGL ES"), std::string::npos);

    // Starting from 0 matters: a refused query leaves the variable untouched, and 0 then fails the
    // check against 2048.
    GLint maxTextureSize = 0, maxUnits = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTextureSize);
    glGetIntegerv(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS, &maxUnits);
    EXPECT_GE(maxTextureSize, 2048);
    EXPECT_EQ(configuration->getMaxTextureSize(), maxTextureSize);
    EXPECT_EQ(configuration->getValue("gl.max_texture_size"), Value(maxTextureSize));
    // The units key holds the combined limit over the shader stages, not the limit of the fragment
    // stage alone.
    EXPECT_EQ(configuration->getValue("gl.max_texture_units"), Value(maxUnits));
    // Mesa answers the multisample query.
    EXPECT_GE(configuration->getValue("gl.max_samples_allowed").asInt(), 4);

    // Mesa has ETC1 but no PVRTC; ETC is never used here.
    const std::string extensions = glText(GL_EXTENSIONS);
    // A precondition for the flag below: it can be expected to be true only if the driver names
    // the extension.
    ASSERT_NE(extensions.find("GL_OES_compressed_ETC1_RGB8_texture"), std::string::npos);
    EXPECT_EQ(configuration->getValue("gl.supports_ETC1"), Value(true));
    // Stays false although gl.supports_ETC1 has just read true, so this getter does not mirror
    // that key.
    EXPECT_FALSE(configuration->supportsETC());
    EXPECT_EQ(configuration->getValue("gl.supports_PVRTC"), Value(false));
    EXPECT_FALSE(configuration->supportsPVRTC());
    EXPECT_TRUE(configuration->supportsNPOT());

    EXPECT_EQ(configuration->getValue("compiled_with_profiler"), Value(false));
    EXPECT_EQ(configuration->getValue("compiled_with_gl_state_cache"), Value(true));
    EXPECT_EQ(configuration->getValue("build_type"), Value("RELEASE"));
    // An unknown key gives a null Value, which callers can tell apart from false or 0.
    EXPECT_TRUE(configuration->getValue("no.such.key").isNull());
}

// Each row gives one extension string to a new object and then reads all ten flags, so a flag set
// by mistake fails just as a missing one does.
TEST_F(ConfigurationTest, FlagsComeFromSubstringsOfTheExtensionString) {
    struct Case {
        const char* name;
        const char* extensions;
        std::vector<const char*> setKeys; // every other flag but NPOT is false
    };
    // The BGRA rows show the substring match. The text looked for ends in three eights, so it is
    // found in the name with four eights as well as in the bare form, while the EXT spelling lacks
    // the GL_IMG prefix and sets nothing. A null string counts as no extensions.
    const Case cases[] = {
        {"none", nullptr, {}},
        {"empty", "", {}},
        {"bgra with a fourth eight", "GL_IMG_texture_format_BGRA8888", {"gl.supports_BGRA8888"}},
        {"bgra as searched", "GL_X GL_IMG_texture_format_BGRA888 GL_Y", {"gl.supports_BGRA8888"}},
        {"bgra spelt EXT", "GL_EXT_texture_format_BGRA8888", {}},
        {"oes vertex array", "GL_OES_vertex_array_object", {"gl.supports_vertex_array_object"}},
        {"apple vertex array", "GL_APPLE_vertex_array_object", {"gl.supports_vertex_array_object"}},
        {"compressed and buffers",
         "GL_OES_compressed_ETC1_RGB8_texture GL_EXT_texture_compression_s3tc "
         "GL_AMD_compressed_ATC_texture GL_IMG_texture_compression_pvrtc GL_EXT_discard_framebuffer "
         "GL_OES_mapbuffer GL_OES_depth24 GL_OES_packed_depth_stencil",
         {"gl.supports_ETC1", "gl.supports_S3TC", "gl.supports_ATITC", "gl.supports_PVRTC",
          "gl.supports_discard_framebuffer", "gl.supports_OES_map_buffer", "gl.supports_OES_depth24",
          "gl.supports_OES_packed_depth_stencil"}},
    };
    // Keep every key used in setKeys in this list too: a key missing here is never compared.
    const char* allKeys[] = {"gl.supports_ETC1",
                             "gl.supports_S3TC",
                             "gl.supports_ATITC",
                             "gl.supports_PVRTC",
                             "gl.supports_BGRA8888",
                             "gl.supports_discard_framebuffer",
                             "gl.supports_vertex_array_object",
                             "gl.supports_OES_map_buffer",
                             "gl.supports_OES_depth24",
                             "gl.supports_OES_packed_depth_stencil"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new object for each row keeps flags from carrying over. It is given back through
        // release(), not delete.
        std::unique_ptr<Configuration, void (*)(Configuration*)> configuration(
            new Configuration(), [](Configuration* p) { p->release(); });
        // gatherGPUInfo is not called here, so the flags come from the row's string and not from
        // the driver.
        configuration->setExtensions(c.extensions);
        for (const char* key : allKeys) {
            bool expected = false;
            // One side is made a std::string so that the texts are compared; two plain pointers
            // would compare by address.
            for (const char* set : c.setKeys) expected |= std::string(set) == key;
            EXPECT_EQ(configuration->getValue(key), Value(expected)) << key;
        }
        // NPOT does not depend on the string: it is true even for the null and empty rows.
        EXPECT_EQ(configuration->getValue("gl.supports_NPOT"), Value(true));
        EXPECT_EQ(configuration->supportsBGRA8888(),
                  configuration->getValue("gl.supports_BGRA8888").asBool());
        EXPECT_EQ(configuration->supportsPVRTC(), configuration->getValue("gl.supports_PVRTC").asBool());
    }
}

// Without the multisample extension an ES 2 driver ignores the sample query
// and raises GL_INVALID_ENUM. Mesa can be made into such a driver, but only
// before its first context, so this runs in a fresh child process.
TEST(ConfigurationWithoutMultisampleTest, KeepsZeroSamplesAndClearsTheError) {
    // The threadsafe style runs the test binary afresh for the child instead of only forking. The
    // child therefore has no context yet, even if earlier tests made one here, and its environment
    // changes never reach this process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The exit codes tell failures apart: 2 for no surface, 3 when the overrides had no effect, 1
    // for a wrong result. The -7 shows whether the driver wrote an answer, since 0 could be one.
    // The glGetError in that check also clears the error, so whatever is pending later comes from
    // gatherGPUInfo.
    EXPECT_EXIT(
        {
            setenv("MESA_GLES_VERSION_OVERRIDE", "2.0", 1);
            setenv("MESA_EXTENSION_OVERRIDE", "-GL_EXT_framebuffer_multisample -GL_ARB_framebuffer_object", 1);
            auto surface = platform::Surface::create(platform::SurfaceOptions{});
            if (!surface) std::exit(2);
            GLint raw = -7;
            glGetIntegerv(0x8D57, &raw);
            if (raw != -7 || glGetError() != GL_INVALID_ENUM) std::exit(3); // the driver still answers
            Configuration configuration;
            configuration.gatherGPUInfo();
            const GLenum pending = glGetError();
            std::fprintf(stderr, "samples %d, pending 0x%x\n", configuration.getMaxSamplesAllowed(), pending);
            const bool sound = configuration.getMaxSamplesAllowed() == 0 &&
                               configuration.getValue("gl.max_samples_allowed") == Value(0) &&
                               pending == GL_NO_ERROR;
            std::exit(sound ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "samples 0, pending 0x0");
}

} // namespace
