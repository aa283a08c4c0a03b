// Render data in script typed arrays: zero-copy writes and the pool.

#include "MiddlewareFixture.h"

#include "engine/middleware/TypedArrayPool.h"

namespace {

using namespace mwtest;
using Type = se::Object::TypedArrayType;

// Adds one helper to the middleware fixture. The tests write through native wrappers, publish the
// array as a script global and let text() read it back, so both sides must see the same memory.
class TypedArrayTest : public MiddlewareTest {
protected:
    // A later call with the same name replaces the global. After a resize this is needed, because
    // the global still refers to the old array.
    void expose(const char* name, se::Object* array) {
        se::Value v(array);
        ASSERT_TRUE(engine->getGlobalObject()->setProperty(name, v));
    }
};

TEST_F(TypedArrayTest, ScriptsReadWhatNativeCodeWrote) {
    IOTypedArray words(Type::UINT32, kMaterialRecordBytes);
    IOTypedArray floats(Type::FLOAT32, 16);
    ASSERT_EQ(words.getCapacity(), 512u);
    words.writeUint32(2);
    words.writeUint32(0xFFFFFFFEu);
    // The first argument is the position and the second the value: word 0 turns from 2 into 3, and
    // word 1 keeps 0xFFFFFFFE.
    words.writeUint32At(0, 3);
    floats.writeFloat32(1.5f);
    floats.writeFloat32(-0.25f);
    expose("words", words.getTypedArray());
    expose("floats", floats.getTypedArray());
    // 512 bytes of 4-byte elements give a length of 128. Word 2 was not written and reads 0.
    EXPECT_EQ(text("words instanceof Uint32Array && words.length + ':' + words[0] + ':' + words[1] + ':' + words[2]"),
              "128:3:4294967294:0");
    EXPECT_EQ(text("floats instanceof Float32Array && floats[0] + ':' + floats[1]"), "1.5:-0.25");
    EXPECT_EQ(words.getTypedArray()->getRootCount(), 1u);

    // Growing moves to a new array with the old content.
    se::Object* before = words.getTypedArray();
    // The extra reference keeps the object alive past resize(), which lets go of it. Without it
    // the root count would be read from an object that may be gone.
    before->addReference();
    words.resize(2048, true);
    EXPECT_EQ(before->getRootCount(), 0u) << "the old array is let go";
    before->dropReference();
    expose("words", words.getTypedArray());
    EXPECT_EQ(text("words.length + ':' + words[0] + ':' + words[1]"), "512:3:4294967294");
}

TEST_F(TypedArrayTest, PoolIsLastInFirstOutAndBounded) {
    TypedArrayPool* pool = TypedArrayPool::getInstance();
    // The pool is one shared instance, so arrays left by earlier tests would change the counts
    // below.
    pool->clearPool();
    se::Object* none = pool->allocArray(Type::FLOAT32, 0);
    uint8_t* noBytes = nullptr;
    // Starts at 7 so that the 0 expected below can only come from the call.
    size_t noLength = 7;
    ASSERT_NE(none, nullptr) << "0 bytes asks the engine for a 0-byte array";
    none->getTypedArrayBytes(&noBytes, &noLength);
    EXPECT_EQ(noLength, 0u);
    pool->pushArray(Type::FLOAT32, 0, none);
    se::Object* one = pool->allocArray(Type::FLOAT32, 1);
    se::Object* full = pool->allocArray(Type::FLOAT32, 1024);
    uint8_t* bytes = nullptr;
    size_t length = 0;
    ASSERT_TRUE(one->getTypedArrayBytes(&bytes, &length));
    EXPECT_EQ(length, 1024u);
    pool->pushArray(Type::FLOAT32, 1024, one);
    pool->pushArray(Type::FLOAT32, 1024, full);
    // A second entry for the same array would let two later allocArray calls hand out the same
    // memory.
    pool->pushArray(Type::FLOAT32, 1024, full); // already pooled
    EXPECT_EQ(pool->pooledCount(Type::FLOAT32, 1024), 2u);
    EXPECT_EQ(pool->allocArray(Type::FLOAT32, 700), full) << "last in, first out";
    EXPECT_EQ(pool->allocArray(Type::FLOAT32, 1024), one);

    std::vector<se::Object*> arrays;
    // One more than the 50 arrays that a size keeps.
    for (int i = 0; i < 51; ++i) arrays.push_back(pool->allocArray(Type::UINT32, 2048));
    se::Object* last = arrays.back();
    last->addReference();
    for (se::Object* a : arrays) pool->pushArray(Type::UINT32, 2048, a);
    EXPECT_EQ(pool->pooledCount(Type::UINT32, 2048), 50u);
    EXPECT_EQ(last->getRootCount(), 0u) << "the fifty-first is released";
    last->dropReference();
    pool->pushArray(Type::UINT32, 2048, nullptr);

    // A pooled material array goes back to the pool.
    {
        // 100 bytes are rounded up to 1024. The inner scope ends the wrapper, and its destructor
        // returns the array under that size.
        IOTypedArray pooled(Type::UINT32, 100, true);
        EXPECT_EQ(pooled.getCapacity(), 1024u);
    }
    EXPECT_EQ(pool->pooledCount(Type::UINT32, 1024), 1u);

    engine->cleanup();
    EXPECT_EQ(pool->pooledCount(Type::UINT32, 2048), 0u) << "emptied after cleanup";
    EXPECT_FALSE(pool->isPushAllowed());
    drain();
    startWithMiddleware();
    EXPECT_TRUE(pool->isPushAllowed()) << "pooling again after the next init";
    // The second round of fill and cleanup shows that the pool is emptied at the next cleanup too,
    // not just at the first.
    pool->pushArray(Type::UINT32, 1024, pool->allocArray(Type::UINT32, 1024));
    EXPECT_EQ(pool->pooledCount(Type::UINT32, 1024), 1u);
    engine->cleanup();
    drain();
    EXPECT_EQ(pool->pooledCount(Type::UINT32, 1024), 0u);
    startWithMiddleware();
    EXPECT_EQ(pool->pooledCount(Type::UINT32, 1024), 0u);
}

} // namespace
