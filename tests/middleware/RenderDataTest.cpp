// The render data that nodes write through the one writer: material
// records, index offsets, segment overflow and the 16-bit vertex limit.

#include "MiddlewareFixture.h"

#include <cstdio>

namespace {

using namespace mwtest;

// Checks what MaterialWriter leaves in a node's record and in the shared vertex and index buffers,
// without uploading. In the record, word 0 is the number of segments and word 1 the position of
// the node's first index in the shared buffer; then come four words per segment: texture, source
// blend, destination blend and index count. Each frame starts the shared buffers again, so a test
// reads them before it runs the next one. Where several nodes share a frame, their pointers are
// sorted first, because address order decides whose vertices come first.
class RenderDataTest : public MiddlewareTest {
protected:
    MiddlewareManager* manager() { return MiddlewareManager::getInstance(); }
    // The manager is given the raw address, which stays the same when the unique_ptr is returned.
    // The caller must keep the result, since dropping it deletes the node.
    std::unique_ptr<QuadNode> node(std::vector<Quad> quads) {
        auto n = std::make_unique<QuadNode>(manager());
        n->quads = std::move(quads);
        manager()->addTimer(n.get());
        return n;
    }
    // Reads the i-th 16-bit index of the current frame; the buffer is addressed in bytes, hence i
    // * 2.
    uint16_t index(size_t i) {
        uint16_t v = 0;
        std::memcpy(&v, manager()->getIB().getBuffer() + i * 2, 2);
        return v;
    }
};

TEST_F(RenderDataTest, SegmentsFollowTextureAndBlendChanges) {
    // b differs from a only in texture, add only in its blend factors, so each kind of change is
    // tested by itself.
    Quad a{1}, b{2}, add{1, GL_SRC_ALPHA, GL_ONE};
    auto n = node({a, a, b});
    manager()->updateWithoutUpload(0);
    EXPECT_EQ(n->word(0), 2u);
    EXPECT_EQ(n->word(1), 0u) << "first node of the frame";
    // The two neighbouring quads with material a share one segment: 2 * 6 = 12 indices.
    EXPECT_EQ(std::vector<uint32_t>({n->word(2), n->word(3), n->word(4), n->word(5)}),
              std::vector<uint32_t>({1, GL_ONE, GL_ONE_MINUS_SRC_ALPHA, 12}));
    EXPECT_EQ(std::vector<uint32_t>({n->word(6), n->word(7), n->word(8), n->word(9)}),
              std::vector<uint32_t>({2, GL_ONE, GL_ONE_MINUS_SRC_ALPHA, 6}));

    // Only neighbours are merged: a comes back after add and still opens a new segment, so the
    // order of drawing is kept.
    n->quads = {a, add, a, add};
    manager()->updateWithoutUpload(0);
    ASSERT_EQ(n->word(0), 4u) << "a new segment at every blend change";
    for (int k = 0; k < 4; ++k) {
        // Segment k starts at word 2 + 4 * k. For k = 1 its source factor is word 7 and its index
        // count word 9.
        EXPECT_EQ(n->word(3 + 4 * k), k % 2 ? uint32_t(GL_SRC_ALPHA) : uint32_t(GL_ONE)) << k;
        EXPECT_EQ(n->word(5 + 4 * k), 6u) << k;
    }
}

TEST_F(RenderDataTest, IndicesAreOffsetByTheFramesVertices) {
    auto first = node({Quad{}});
    auto second = node({Quad{}});
    auto empty = node({});
    manager()->updateWithoutUpload(0);
    // Nodes render in ascending pointer order.
    std::vector<QuadNode*> order{first.get(), second.get(), empty.get()};
    std::sort(order.begin(), order.end());
    std::vector<uint32_t> offsets;
    for (QuadNode* n : order) offsets.push_back(n->word(1));
    // A node without quads still gets its record written, with a count of 0.
    EXPECT_EQ(empty->word(0), 0u) << "no drawn attachment: no segment";
    EXPECT_EQ(manager()->getVB().length(), 8 * kVertexBytes);
    ASSERT_EQ(manager()->getIB().length(), 24u);
    // The second quad's indices are raised by the 4 vertices before it, so 0 1 2 2 3 0 becomes 4 5
    // 6 6 7 4. The empty node adds no vertices, so this holds wherever it falls in the order.
    const uint16_t expected[12] = {0, 1, 2, 2, 3, 0, 4, 5, 6, 6, 7, 4};
    for (size_t i = 0; i < 12; ++i) EXPECT_EQ(index(i), expected[i]) << i;
    // Each node's first index offset is the number of indices before it.
    uint32_t before = 0;
    for (QuadNode* n : order) {
        EXPECT_EQ(n->word(1), before);
        before += n->quads.size() * 6;
    }
}

TEST_F(RenderDataTest, ThirtyTwoSegmentsOverflowTheRecordForGood) {
    std::vector<Quad> quads;
    // 32 different textures, so no two quads can share a segment.
    for (uint32_t t = 0; t < 32; ++t) quads.push_back(Quad{t + 1});
    auto n = node(quads);
    manager()->updateWithoutUpload(0);
    // The whole node is dropped: the count is 0, not the 31 segments that did fit.
    EXPECT_EQ(n->word(0), 0u);
    EXPECT_TRUE(n->material->isOutRange());
    // A single quad would fit easily, but the node keeps the same material array with its overflow
    // flag set.
    n->quads.resize(1);
    manager()->updateWithoutUpload(0);
    EXPECT_EQ(n->word(0), 0u) << "the record's flag is never cleared";
    quads.resize(31);
    // A new node brings a new array with a clear flag. Its 31 segments take 2 + 31 * 4 = 126
    // words.
    auto fits = node(quads);
    manager()->updateWithoutUpload(0);
    EXPECT_EQ(fits->word(0), 31u);
}

// The writer keeps the buffers' positions while it is open: a grow in the
// middle of a node and a writer dropped without finish() still leave every
// block in the buffers, indices offset across the grow.
TEST_F(RenderDataTest, BlocksSurviveAGrowAndAWriterDroppedUnfinished) {
    for (bool finished : {true, false}) {
        SCOPED_TRACE(finished ? "finished" : "dropped");
        manager()->updateWithoutUpload(0); // no node: both buffers empty
        // The division gives the quads whose vertices fill the initial buffer; 100 more push the
        // writer past its end while it is open.
        const size_t quads = MiddlewareManager::kInitialBufferBytes / (4 * kVertexBytes) + 100;
        auto material = std::unique_ptr<IOTypedArray>(createMaterialArray());
        {
            // The block ends the writer's life before the buffers are examined. Their lengths are
            // right only once the writer has handed its positions back, through finish() or its
            // destructor.
            MaterialWriter writer(*manager(), *material);
            std::vector<Vertex> v = quadVertices(Quad{});
            for (size_t q = 0; q < quads; ++q) {
                // Marks each quad with its own number, so that a block lost or moved by the grow
                // can be told from its neighbours.
                v[0].x = float(q);
                ASSERT_TRUE(writer.append(1, GL_ONE, GL_ONE_MINUS_SRC_ALPHA, v.data(), 4, kQuadIndices, 6));
            }
            if (finished) EXPECT_EQ(writer.finish(), 1u);
        }
        ASSERT_GT(manager()->getVB().getCapacity(), MiddlewareManager::kInitialBufferBytes);
        ASSERT_EQ(manager()->getVB().length(), quads * 4 * kVertexBytes);
        ASSERT_EQ(manager()->getIB().length(), quads * 12);
        // The first quad was written before the grow and the last one after it.
        for (size_t q : {size_t(0), quads / 2, quads - 1}) {
            float x = 0;
            std::memcpy(&x, manager()->getVB().getBuffer() + q * 4 * kVertexBytes, 4);
            EXPECT_EQ(x, float(q)) << q;
            for (size_t k = 0; k < 6; ++k) EXPECT_EQ(index(q * 6 + k), uint16_t(q * 4 + kQuadIndices[k])) << q;
        }
        uint32_t count = 0;
        std::memcpy(&count, material->getBuffer() + 5 * 4, 4);
        // Word 5 is the first segment's index count. A writer dropped without finish() leaves it
        // at 0, although the vertices and indices themselves are in the buffers.
        EXPECT_EQ(count, finished ? uint32_t(quads * 6) : 0u);
    }
}

// 16384 quads are 65536 vertices: the most one frame can address.
// A renderer that writes its blocks in place gets the bytes append writes:
// segments, index offsets, a grow inside the frame and the vertex limit.
TEST_F(RenderDataTest, ReservedBlocksMatchAppendedOnes) {
    Quad a{1}, b{2}, add{1, GL_SRC_ALPHA, GL_ONE};
    struct Case {
        const char* name;
        std::vector<Quad> first, second;
    };
    // In the last case 16000 quads take 64000 vertices, which leaves 1536, or 384 quads. The
    // second node wants 500 and so crosses the limit partway through its own quads.
    const std::vector<Case> cases = {
        {"segments", {a, a, b, add, a}, {b, b}},
        {"grow", std::vector<Quad>(13000, b), {a, add}},
        {"vertex limit", std::vector<Quad>(16000, a), std::vector<Quad>(500, b)},
    };
    for (const Case& c : cases) {
        struct Frame {
            std::vector<uint32_t> words[2];
            std::vector<uint8_t> vb, ib;
        } frames[2];
        // Mode 0 uses append and mode 1 reserve; the rest of the frame is the same.
        for (int mode = 0; mode < 2; ++mode) {
            auto first = node({});
            auto second = node({});
            // Nodes render in ascending pointer order.
            QuadNode* ordered[2] = {first.get(), second.get()};
            if (ordered[1] < ordered[0]) std::swap(ordered[0], ordered[1]);
            // Quads are assigned only now, once the addresses are known, so that c.first belongs
            // to the node rendered first in both modes.
            ordered[0]->quads = c.first;
            ordered[1]->quads = c.second;
            for (QuadNode* n : ordered) n->reserveBlocks = mode == 1;
            manager()->updateWithoutUpload(0);
            Frame& f = frames[mode];
            // Copies the record over its full segment range, so words past the last used segment
            // are compared as well.
            for (int k = 0; k < 2; ++k)
                for (size_t w = 0; w < kMaxSegments * 4 + 2; ++w) f.words[k].push_back(ordered[k]->word(w));
            const IOBuffer& vb = manager()->getVB();
            const IOBuffer& ib = manager()->getIB();
            // The bytes are copied out because the instance that owns these buffers is destroyed
            // below.
            f.vb.assign(vb.getBuffer(), vb.getBuffer() + vb.length());
            f.ib.assign(ib.getBuffer(), ib.getBuffer() + ib.length());
            manager()->removeTimer(first.get());
            manager()->removeTimer(second.get());
            // The next mode gets a new manager with buffers of the initial size, so a grow must
            // happen again and is not hidden by the capacity the first mode reached.
            MiddlewareManager::destroyInstance();
        }
        EXPECT_EQ(frames[0].words[0], frames[1].words[0]) << c.name;
        EXPECT_EQ(frames[0].words[1], frames[1].words[1]) << c.name;
        EXPECT_EQ(frames[0].vb.size(), frames[1].vb.size()) << c.name;
        EXPECT_TRUE(frames[0].vb == frames[1].vb) << c.name;
        EXPECT_TRUE(frames[0].ib == frames[1].ib) << c.name;
    }
}

TEST_F(RenderDataTest, FramesPastTheVertexLimitDrawNothingAndLogOnce) {
    // 16384 * 4 = 65536 vertices use the indices 0 to 65535, the full range of 16 bits.
    std::vector<Quad> full(16384, Quad{});
    auto big = node(full);
    manager()->updateWithoutUpload(0);
    ASSERT_EQ(big->word(0), 1u) << "exactly 65536 vertices fit";
    EXPECT_EQ(big->word(5), 16384u * 6);
    EXPECT_FALSE(manager()->isVertexLimitReached());

    auto extra = node({Quad{}});
    auto another = node({Quad{}});
    // Taken after a frame that fits: refused frames must not enlarge the buffers, however many
    // follow.
    size_t vbCapacity = manager()->getVB().getCapacity();
    size_t ibCapacity = manager()->getIB().getCapacity();
    ::testing::internal::CaptureStdout();
    for (int frame = 0; frame < 100; ++frame) manager()->updateWithoutUpload(0);
    std::string out = ::testing::internal::GetCapturedStdout();
    size_t lines = 0;
    for (size_t at = out.find("more than 65536 vertices"); at != std::string::npos;
         at = out.find("more than 65536 vertices", at + 1))
        ++lines;
    // With big first in the order, two nodes are refused in the same frame, and still one line is
    // logged.
    EXPECT_EQ(lines, 100u) << "one line per frame";
    EXPECT_EQ(manager()->getVB().getCapacity(), vbCapacity);
    EXPECT_EQ(manager()->getIB().getCapacity(), ibCapacity);
    EXPECT_FALSE(manager()->getVB().isOutRange());
    EXPECT_FALSE(manager()->getIB().isOutRange());
    // Whichever node comes last in pointer order crosses the limit; it and
    // every node after it store 0; those before it draw.
    std::vector<QuadNode*> order{big.get(), extra.get(), another.get()};
    std::sort(order.begin(), order.end());
    size_t vertices = 0;
    bool crossed = false;
    for (QuadNode* n : order) {
        vertices += n->quads.size() * 4;
        // Once crossed, the limit stays crossed for the rest of the frame. In the order extra,
        // big, another the sums are 4, 65540 and 65544: extra draws, big is refused, and another
        // is refused too although its 4 vertices alone would fit.
        crossed = crossed || vertices > kMaxFrameVertices;
        EXPECT_EQ(n->word(0), crossed ? 0u : 1u);
    }
    EXPECT_TRUE(crossed);

    // Now 400 + 4 + 4 = 408 vertices. The limit flag belongs to one frame, unlike the overflow
    // flag of a record.
    big->quads.resize(100);
    manager()->updateWithoutUpload(0);
    EXPECT_FALSE(manager()->isVertexLimitReached());
    for (QuadNode* n : order) EXPECT_EQ(n->word(0), 1u) << "the next frame below the limit draws every node";
}

} // namespace
