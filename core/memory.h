// Heap calls and fixed-capacity arrays. Every dynamic object comes from these calls; every list
// is an Array whose capacity is fixed when its buffer is created, so nothing grows or moves and
// raw item addresses stay valid for the buffer's life.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

// Contents undefined. Results are not tested: the show sizes everything up front.
void* heapAllocate(size_t bytes);
// count * size zero bytes (the exit list, lazily committed reservations).
void* heapAllocateZeroed(size_t count, size_t size);
void heapFree(void* block);
// Called with the size asked for when the system allocator has no memory left. The libraries test
// no results, so a program that can say why it stops installs one (it should not return); by
// default the call returns null.
using HeapFailureHandler = void (*)(size_t bytes);
void setHeapFailureHandler(HeapFailureHandler handler);
// Whole 4-byte words first, then the remaining 0..3 bytes.
void memoryFill(void* buffer, uint8_t byte, size_t length);
void memoryCopy(void* destination, const void* source, size_t length);

// Arrays of fixed objects: constructed first to last, destroyed last to first.
using ObjectFunction = void (*)(void* object);
void constructObjects(void* first, int32_t count, size_t size, ObjectFunction constructor);
void destroyObjects(void* first, int32_t count, size_t size, ObjectFunction destructor);

template <typename T>
T* constructAll(T* first, int32_t count) {
    for (int32_t i = 0; i < count; ++i) new (first + i) T();
    return first;
}
template <typename T>
void destroyAll(T* first, int32_t count) {
    for (int32_t i = count - 1; i >= 0; --i) first[i].~T();
}
