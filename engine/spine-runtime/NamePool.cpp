#include "engine/spine-runtime/NamePool.h"

#include "engine/spine-runtime/Extension.h"

#include <cstring>

namespace {

// Short texts are packed into blocks of this size; a longer one gets a
// block of its own.
constexpr size_t kBlockBytes = 4096;

struct Block {
    Block* next;
    size_t used;
    size_t capacity;
    char* bytes() { return reinterpret_cast<char*>(this + 1); }
};

} // namespace

struct spNamePool {
    Block* blocks = nullptr;
};

spNamePool* spNamePool_create() { return spNew<spNamePool>(); }

void spNamePool_dispose(spNamePool* self) {
    if (!self) {
        return;
    }
    for (Block* block = self->blocks; block;) {
        Block* next = block->next;
        spFree(block);
        block = next;
    }
    spFree(self);
}

const char* spNamePool_copy(spNamePool* self, const char* text, size_t length) {
    const size_t need = length + 1;
    Block* block = self->blocks;
    if (!block || block->capacity - block->used < need) {
        const size_t capacity = need > kBlockBytes / 4 ? need : kBlockBytes;
        auto* made = static_cast<Block*>(spMalloc(sizeof(Block) + capacity));
        if (!made) {
            return nullptr;
        }
        made->used = 0;
        made->capacity = capacity;
        // A block of its own goes behind the packing one, which keeps its room.
        if (block && capacity != kBlockBytes) {
            made->next = block->next;
            block->next = made;
        } else {
            made->next = block;
            self->blocks = made;
        }
        block = made;
    }
    char* copy = block->bytes() + block->used;
    memcpy(copy, text, length);
    copy[length] = 0;
    block->used += need;
    return copy;
}
