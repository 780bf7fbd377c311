/*
 * Wraps the C heap so that both allocation calls pass their result through one check, which
 * reports failure to the installed handler; the fill, copy and object-array helpers work on
 * caller-supplied memory and keep no state.
 */
#include "core/memory.h"

#include <cstdlib>
#include <cstring>

namespace {
HeapFailureHandler heapFailureHandler = nullptr;

void* checked(void* block, size_t bytes) {
    // A zero-byte request may legally yield null, so it is not reported. If the handler returns,
    // the caller still receives null.
    if (!block && bytes > 0 && heapFailureHandler) heapFailureHandler(bytes);
    return block;
}
}  // namespace

void setHeapFailureHandler(HeapFailureHandler handler) { heapFailureHandler = handler; }

void* heapAllocate(size_t bytes) { return checked(std::malloc(bytes), bytes); }

void* heapAllocateZeroed(size_t count, size_t size) {
    // calloc refuses a product that overflows; the handler then sees the largest size.
    const size_t bytes = size != 0 && count > SIZE_MAX / size ? SIZE_MAX : count * size;
    return checked(std::calloc(count, size), bytes);
}

void heapFree(void* block) { std::free(block); }

void memoryFill(void* buffer, uint8_t byte, size_t length) {
    uint8_t* p = static_cast<uint8_t*>(buffer);
    // Repeats the byte in all four lanes: 0xAB gives 0xABABABAB. With length 10, two words are
    // written, then bytes 8 and 9.
    uint32_t word = 0x01010101u * byte;
    size_t words = length / 4;
    for (size_t i = 0; i < words; ++i) std::memcpy(p + 4 * i, &word, 4);
    for (size_t i = words * 4; i < length; ++i) p[i] = byte;
}

void memoryCopy(void* destination, const void* source, size_t length) {
    // memcpy requires valid pointers even for zero bytes, so the test lets an empty copy pass
    // null.
    if (length > 0) std::memcpy(destination, source, length);
}

void constructObjects(void* first, int32_t count, size_t size, ObjectFunction constructor) {
    uint8_t* p = static_cast<uint8_t*>(first);
    for (int32_t i = 0; i < count; ++i) constructor(p + static_cast<size_t>(i) * size);
}

void destroyObjects(void* first, int32_t count, size_t size, ObjectFunction destructor) {
    uint8_t* p = static_cast<uint8_t*>(first);
    for (int32_t i = count - 1; i >= 0; --i) destructor(p + static_cast<size_t>(i) * size);
}
