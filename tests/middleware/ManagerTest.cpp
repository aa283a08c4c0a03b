// The frame driver: registry rules, buffer growth and the GL upload.

#include "MiddlewareFixture.h"

#include "engine/webgl/RawBuffers.h"

#include <GLES2/gl2.h>

namespace {

using namespace mwtest;

// Drives the frame manager through its shared instance and checks registration changes made while
// an update runs, nodes deleted in mid-frame, growth of an overflowed buffer and the GL buffers
// after an upload. Nodes go in with addTimer and run from updateWithoutUpload, which fills only
// the CPU buffers, or from update, which uploads them as well. Tests about order sort the node
// pointers, since nodes are visited by ascending address and not by registration. The fixture
// destroys the instance after each test, and manager() makes a new one on the next call, so a
// pointer kept across destroyInstance is stale.
class ManagerTest : public MiddlewareTest {
protected:
    MiddlewareManager* manager() { return MiddlewareManager::getInstance(); }
    // With render off, QuadNode::update counts the call, runs the hook and returns before it opens
    // a MaterialWriter, so such a node leaves the shared buffers alone. The caller still has to
    // register it.
    std::unique_ptr<QuadNode> idle() {
        auto n = std::make_unique<QuadNode>(manager());
        n->render = false;
        return n;
    }
};

TEST_F(ManagerTest, RemovalDuringUpdateWaitsForTheEndOfTheFrame) {
    auto a = idle(), b = idle();
    // The heap decides which node has the lower address, so the test sorts them; low is then the
    // one visited first.
    QuadNode* low = std::min(a.get(), b.get());
    QuadNode* high = std::max(a.get(), b.get());
    manager()->addTimer(low);
    manager()->addTimer(high);
    manager()->addTimer(low); // once only
    EXPECT_EQ(manager()->registeredCount(), 2u);
    low->onUpdate = [&](QuadNode* self) {
        manager()->removeTimer(self);
        EXPECT_TRUE(manager()->isRegistered(self)) << "still registered until the end of the frame";
        // high has not had its turn yet, so this removal must already suppress its call in the
        // running frame, although the registry itself is only trimmed at the end.
        manager()->removeTimer(high);
    };
    manager()->updateWithoutUpload(0);
    EXPECT_EQ(low->updates, 1);
    EXPECT_EQ(high->updates, 0) << "removed by an updater visited before it";
    EXPECT_EQ(manager()->registeredCount(), 0u);
    manager()->updateWithoutUpload(0);
    EXPECT_EQ(low->updates, 1);
    manager()->removeTimer(low); // not registered: nothing
    EXPECT_EQ(manager()->registeredCount(), 0u);
}

TEST_F(ManagerTest, AddAfterRemoveInOneFrameKeepsTheUpdater) {
    auto a = idle(), b = idle();
    manager()->addTimer(a.get());
    manager()->addTimer(b.get());
    // Each hook removes and re-adds the other node. Whichever address is lower, one hook acts on a
    // node still waiting for its turn and the other on a node already visited, so both cases run
    // in each frame.
    a->onUpdate = [&](QuadNode*) {
        manager()->removeTimer(b.get());
        manager()->addTimer(b.get());
    };
    b->onUpdate = [&](QuadNode*) {
        manager()->removeTimer(a.get());
        manager()->addTimer(a.get());
    };
    manager()->updateWithoutUpload(0);
    manager()->updateWithoutUpload(0);
    EXPECT_TRUE(manager()->isRegistered(a.get()));
    EXPECT_TRUE(manager()->isRegistered(b.get()));
    // Two frames give two calls each: a re-added node is neither skipped nor visited twice in one
    // frame.
    EXPECT_EQ(a->updates, 2);
    EXPECT_EQ(b->updates, 2);
}

TEST_F(ManagerTest, DeletedUpdatersAreNeverCalled) {
    // A second manager beside the shared instance. doomed was constructed with manager() but is
    // registered with both, so its deletion has to reach managers its constructor was not given.
    MiddlewareManager separate;
    auto keep = idle();
    auto* doomed = new QuadNode(manager());
    doomed->render = false;
    manager()->addTimer(doomed);
    separate.addTimer(doomed);
    manager()->addTimer(keep.get());
    delete doomed; // withdrawn from both managers
    EXPECT_FALSE(manager()->isRegistered(doomed));
    EXPECT_FALSE(separate.isRegistered(doomed));
    manager()->updateWithoutUpload(0);
    separate.updateWithoutUpload(0);

    // One deletes itself from its own update, one deletes the other.
    auto* self = new QuadNode(manager());
    auto* victim = new QuadNode(manager());
    // first is visited before second, so when its hook deletes second, that node is still due in
    // the same frame.
    QuadNode* first = std::min(self, victim);
    QuadNode* second = std::max(self, victim);
    first->render = second->render = false;
    // second is captured by value. QuadNode::update runs a copy of the hook and has already read
    // render into a local, so deleting me destroys neither the running closure nor anything update
    // reads afterwards.
    first->onUpdate = [second](QuadNode* me) {
        delete second;
        delete me;
    };
    second->onUpdate = [](QuadNode*) { ADD_FAILURE() << "a deleted updater was called"; };
    manager()->addTimer(first);
    manager()->addTimer(second);
    manager()->updateWithoutUpload(0);
    EXPECT_EQ(manager()->registeredCount(), 1u) << "only the kept one";
    // One call from the frame after doomed was deleted and one from the frame with the two
    // deletions.
    EXPECT_EQ(keep->updates, 2);
}

TEST_F(ManagerTest, NestedUpdateAndDestroyReturnAtOnce) {
    auto a = idle();
    // Rendering is on so that the node writes its record after the hook returns; a nested call
    // that reset the frame would show up in that record.
    a->render = true;
    a->quads = {Quad{}};
    a->onUpdate = [&](QuadNode*) {
        ::testing::internal::CaptureStdout();
        manager()->update(0);
        MiddlewareManager::destroyInstance();
        // Capture starts and ends inside the hook, so the text searched comes from the two nested
        // calls alone.
        std::string out = ::testing::internal::GetCapturedStdout();
        EXPECT_NE(out.find("update called during update ignored"), std::string::npos) << out;
        EXPECT_NE(out.find("destroyInstance during update ignored"), std::string::npos) << out;
    };
    MiddlewareManager* before = manager();
    before->addTimer(a.get());
    before->update(0);
    EXPECT_EQ(MiddlewareManager::getInstance(), before);
    EXPECT_EQ(a->updates, 1);
    // One quad makes one segment, so word 0 is 1 when the outer frame ran to its end.
    EXPECT_EQ(a->word(0), 1u) << "the running frame was not reset under the node";
}

// An updater that writes past the shared index buffer without ensureSpace.
TEST_F(ManagerTest, AnOverflowedBufferGrowsBy102400) {
    auto a = idle();
    size_t capacity = manager()->getIB().getCapacity();
    a->onUpdate = [&](QuadNode*) {
        // Two bytes, the size of one index, more than the buffer holds.
        std::vector<uint8_t> bytes(capacity + 2);
        manager()->getIB().writeBytes(bytes.data(), bytes.size());
    };
    manager()->addTimer(a.get());
    manager()->updateWithoutUpload(0);
    // The buffer grows by the fixed step, not by the two bytes that were lacking, and its overflow
    // flag is cleared for the next frame.
    EXPECT_EQ(manager()->getIB().getCapacity(), capacity + MiddlewareManager::kGrowBytes);
    EXPECT_FALSE(manager()->getIB().isOutRange());
    // Only the buffer that overflowed grows.
    EXPECT_EQ(manager()->getVB().getCapacity(), MiddlewareManager::kInitialBufferBytes);
}

TEST_F(ManagerTest, UploadsWhatWasWrittenAndRestoresTheElementBinding) {
    auto n = std::make_unique<QuadNode>(manager());
    // Textures 1 and 2 differ, but both quads land in the same buffers: 8 vertices and 12 indices.
    n->quads = {Quad{}, Quad{2}};
    manager()->addTimer(n.get());
    GLuint vb = manager()->getGLVBID(), ib = manager()->getGLIBID();
    ASSERT_NE(vb, 0u);
    EXPECT_TRUE(webglIsRawBuffer(vb));
    EXPECT_TRUE(webglIsRawBuffer(ib));
    GLuint other = 0;
    glGenBuffers(1, &other);
    // Bound through the state cache, so the cache and GL agree on the binding that update has to
    // put back.
    glStateCacheBindBuffer(GL_ELEMENT_ARRAY_BUFFER, other);
    manager()->update(0);
    EXPECT_EQ(glInteger(GL_ELEMENT_ARRAY_BUFFER_BINDING), GLint(other));
    EXPECT_EQ(glInteger(GL_ARRAY_BUFFER_BINDING), 0);
    // Asks GL for the size of a buffer's storage. It binds with plain glBindBuffer, behind the
    // state cache, so it must restore the earlier binding before it returns.
    auto sizeOf = [](GLenum target, GLuint name) {
        GLint bound = glInteger(target == GL_ARRAY_BUFFER ? GL_ARRAY_BUFFER_BINDING : GL_ELEMENT_ARRAY_BUFFER_BINDING);
        glBindBuffer(target, name);
        GLint size = -1;
        glGetBufferParameteriv(target, GL_BUFFER_SIZE, &size);
        glBindBuffer(target, GLuint(bound));
        return size;
    };
    EXPECT_EQ(sizeOf(GL_ARRAY_BUFFER, vb), GLint(8 * kVertexBytes));
    // 2 quads of 6 indices at 2 bytes each are 24 bytes.
    EXPECT_EQ(sizeOf(GL_ELEMENT_ARRAY_BUFFER, ib), 24);
    WebGLIndexShadow* copy = webglIndexShadowFind(ib);
    ASSERT_NE(copy, nullptr) << "drawElements needs the index copy";
    EXPECT_EQ(copy->bytes.size(), 24u);
    // The CPU buffer still holds this frame's indices; the comparison has to come before the next
    // update starts it afresh.
    EXPECT_EQ(0, std::memcmp(copy->bytes.data(), manager()->getIB().getBuffer(), 24));

    // An empty frame uploads nothing: GL keeps the previous content.
    n->quads.clear();
    manager()->update(0);
    EXPECT_EQ(sizeOf(GL_ELEMENT_ARRAY_BUFFER, ib), 24);
    glStateCacheBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    glStateCacheDeleteBuffers(1, &other);

    GLuint oldVb = vb;
    MiddlewareManager::destroyInstance();
    EXPECT_FALSE(webglIsRawBuffer(oldVb));
    // manager() creates a new instance here. n is not carried over, and its manager pointer still
    // names the destroyed one, so n must not be updated again.
    EXPECT_EQ(manager()->registeredCount(), 0u);
    EXPECT_NE(manager()->getGLVBID(), 0u);
    EXPECT_TRUE(webglIsRawBuffer(manager()->getGLVBID()));
}

// Scripts bind the shared buffers by number through batches and draw each
// segment with drawElements, after uploads of two sizes.
TEST_F(ManagerTest, ScriptsDrawFromTheSharedBuffers) {
    auto n = std::make_unique<QuadNode>(manager());
    // From -1,-1 with size 2 the quad covers the whole clip space, and its vertices are white, so
    // the centre pixel shows whether the draw worked.
    n->quads = {Quad{1, GL_ONE, GL_ONE_MINUS_SRC_ALPHA, -1, -1, 2}};
    manager()->addTimer(n.get());
    // The program is built once, with attribute locations fixed to match the pointers set in the
    // loop. bindShared asks for both buffer names on each call, so it follows the manager's
    // current buffers.
    eval(R"(
        var vs = gl.createShader(0x8B31);
        gl.shaderSource(vs, 'attribute vec2 p; attribute vec2 uv; attribute vec4 c; varying vec4 vc;' +
                            'void main() { vc = c; gl_Position = vec4(p, 0.0, 1.0); }');
        gl.compileShader(vs);
        var fs = gl.createShader(0x8B30);
        gl.shaderSource(fs, 'precision mediump float; varying vec4 vc; void main() { gl_FragColor = vc; }');
        gl.compileShader(fs);
        var prog = gl.createProgram();
        gl.attachShader(prog, vs); gl.attachShader(prog, fs);
        gl.bindAttribLocation(prog, 0, 'p'); gl.bindAttribLocation(prog, 1, 'uv'); gl.bindAttribLocation(prog, 2, 'c');
        gl.linkProgram(prog);
        gl.useProgram(prog);
        var mgr = middleware.MiddlewareManager.getInstance();
        // Binds the shared buffers by their raw names, as a batch record does.
        function bindShared() {
            var batch = new Float32Array([3, 0x8892, mgr.getGLVBID(),
                                          3, 0x8893, mgr.getGLIBID()]);
            gl._flushCommands(batch.length, batch, 0);
        }
        true;
    )");
    for (int size : {1, 3}) {
        // Identical quads share one segment, so a single draw of 6 * size indices covers them: 6
        // in the first pass, 18 in the second.
        n->quads.assign(size, Quad{1, GL_ONE, GL_ONE_MINUS_SRC_ALPHA, -1, -1, 2});
        manager()->update(0);
        GLuint vb = manager()->getGLVBID(), ib = manager()->getGLIBID();
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        (void)vb;
        (void)ib;
        // A vertex is 20 bytes: two position floats at 0, two texture coordinates at 8 and four
        // colour bytes at 16, normalised so that 255 reads as 1.0.
        eval(R"(
            bindShared();
            gl.enableVertexAttribArray(0); gl.enableVertexAttribArray(1); gl.enableVertexAttribArray(2);
            gl.vertexAttribPointer(0, 2, 0x1406, false, 20, 0);
            gl.vertexAttribPointer(1, 2, 0x1406, false, 20, 8);
            gl.vertexAttribPointer(2, 4, 0x1401, true, 20, 16);
            gl.drawElements(4, )" + std::to_string(6 * size) + R"(, 0x1403, 0);
            true;
        )");
        EXPECT_EQ(scriptError(), GL_NO_ERROR) << size;
        EXPECT_EQ(pixel(kSize / 2, kSize / 2), (std::array<uint8_t, 4>{255, 255, 255, 255})) << size;
        // Unbinding makes the next pass depend on its own bindShared call.
        eval("gl.bindBuffer(0x8892, null); gl.bindBuffer(0x8893, null);");
    }
}

} // namespace
