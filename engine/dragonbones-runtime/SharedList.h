#pragma once
// A list of numbers (or pointers) in the data that does not change once
// made: copies share one block, so the frames and displays that name the
// same range of a binary file hold one list between them (the parser makes
// one per range). Reads as a const std::vector does. Main thread only, as
// the data is (the count of holders is not atomic).

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <initializer_list>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

namespace dragonBones {

template <class T>
class SharedList {
    static_assert(std::is_trivially_copyable_v<T> && alignof(T) <= 16, "numbers or pointers");

public:
    using value_type = T;
    using const_iterator = const T*;
    using iterator = const T*;

    SharedList() = default;
    SharedList(std::initializer_list<T> values) : SharedList(values.begin(), values.size()) {}
    explicit SharedList(const std::vector<T>& values) : SharedList(values.data(), values.size()) {}
    SharedList(const T* values, std::size_t count) {
        if (count == 0) {
            return;
        }
        void* bytes = ::operator new(sizeof(Block) + count * sizeof(T), std::nothrow);
        if (!bytes) {
            return;  // out of memory: an empty list
        }
        _block = new (bytes) Block{1, count};
        std::memcpy(_block->values(), values, count * sizeof(T));
    }
    SharedList(const SharedList& other) noexcept : _block(other._block) {
        if (_block) {
            ++_block->holders;
        }
    }
    SharedList(SharedList&& other) noexcept : _block(other._block) { other._block = nullptr; }
    SharedList& operator=(SharedList other) noexcept {
        swap(other);
        return *this;
    }
    ~SharedList() {
        if (_block && --_block->holders == 0) {
            ::operator delete(_block);
        }
    }

    std::size_t size() const { return _block ? _block->count : 0; }
    bool empty() const { return !_block; }
    const T* data() const { return _block ? _block->values() : nullptr; }
    const T* begin() const { return data(); }
    const T* end() const { return data() + size(); }
    const T& operator[](std::size_t i) const { return _block->values()[i]; }
    // Whether the two hold one block (a range read once).
    bool shares(const SharedList& other) const { return _block && _block == other._block; }
    void clear() { SharedList().swap(*this); }
    void swap(SharedList& other) noexcept { std::swap(_block, other._block); }

private:
    struct alignas(16) Block {
        std::size_t holders;
        std::size_t count;
        T* values() { return reinterpret_cast<T*>(this + 1); }
    };
    Block* _block = nullptr;
};

// The same values as a vector (tests compare with one).
template <class T>
bool operator==(const SharedList<T>& list, const std::vector<T>& values) {
    return list.size() == values.size() && std::equal(list.begin(), list.end(), values.begin());
}

}  // namespace dragonBones
