#pragma once
// The WebGL fixture (headless GL, a started script engine with `__gl`) with
// the `middleware` namespace registered, and a test updater that renders
// textured quads through the one render-data writer.

#include "engine/bindings/middleware/jsb_engine_editor_support_auto.h"
#include "engine/middleware/MiddlewareManager.h"
#include "engine/middleware/RenderData.h"
#include "engine/script-engine/NativeClassRegistry.h"
#include "tests/webgl/WebGLTestFixture.h"

#include <GLES2/gl2.h>

#include <cstring>
#include <functional>
#include <memory>
#include <vector>

namespace mwtest {

using namespace engine::middleware;

// One drawn attachment: a quad (4 vertices, 6 indices) with its material.
struct Quad {
    uint32_t texture = 1;
    uint32_t src = GL_ONE;
    uint32_t dst = GL_ONE_MINUS_SRC_ALPHA;
    float x = 0, y = 0, size = 1;
};

inline std::vector<Vertex> quadVertices(const Quad& q) {
    return {{q.x, q.y, 0, 0, 255, 255, 255, 255},
            {q.x + q.size, q.y, 1, 0, 255, 255, 255, 255},
            {q.x + q.size, q.y + q.size, 1, 1, 255, 255, 255, 255},
            {q.x, q.y + q.size, 0, 1, 255, 255, 255, 255}};
}
inline const uint16_t kQuadIndices[6] = {0, 1, 2, 2, 3, 0};

// A node: renders its quads from update, into its own material array.
class QuadNode : public IMiddleware {
public:
    explicit QuadNode(MiddlewareManager* manager) : manager(manager), material(createMaterialArray()) {}
    void update(float) override {
        ++updates;
        // The hook may delete this node: nothing of it is read afterwards
        // unless it renders.
        bool draw = render;
        if (onUpdate) {
            auto hook = onUpdate;
            hook(this);
        }
        if (!draw) return;
        MaterialWriter writer(*manager, *material);
        for (const Quad& q : quads) {
            std::vector<Vertex> v = quadVertices(q);
            if (!reserveBlocks) {
                writer.append(q.texture, q.src, q.dst, v.data(), 4, kQuadIndices, 6);
                continue;
            }
            MaterialWriter::Room room = writer.reserve(q.texture, q.src, q.dst, 4, 6);
            if (room.vertices) {
                std::memcpy(room.vertices, v.data(), 4 * sizeof(Vertex));
                for (int i = 0; i < 6; ++i) room.indices[i] = uint16_t(kQuadIndices[i] + room.base);
            }
        }
        lastCount = writer.finish();
    }
    uint32_t word(size_t i) const {
        uint32_t w = 0;
        std::memcpy(&w, material->getBuffer() + i * 4, 4);
        return w;
    }

    MiddlewareManager* manager;
    std::unique_ptr<IOTypedArray> material;
    std::vector<Quad> quads;
    bool render = true;
    int updates = 0;
    uint32_t lastCount = 0;
    std::function<void(QuadNode*)> onUpdate;
    // Writes each quad in place through reserve instead of append.
    bool reserveBlocks = false;
};

class MiddlewareTest : public WebGLTest {
protected:
    void SetUp() override {
        WebGLTest::SetUp();
        engine->cleanup();
        drain();
        startWithMiddleware();
    }
    void TearDown() override {
        MiddlewareManager::destroyInstance();
        WebGLTest::TearDown();
        NativeClassRegistry::destroy();
    }
    // As the application does: the class registry lives from before init
    // to after cleanup.
    void startWithMiddleware() {
        NativeClassRegistry::destroy();
        ASSERT_TRUE(NativeClassRegistry::init());
        engine->addRegistrationCallback(register_all_editor_support_auto);
        start();
    }
    void restartWithMiddleware() {
        engine->cleanup();
        drain();
        startWithMiddleware();
    }
};

} // namespace mwtest
