// Array: a count plus a heap buffer whose capacity its owner fixes at creation. No growth, no
// range checks; owners size every array for the worst case. Items are contiguous so buffers go
// to the GPU as they are. Removal moves the last item into the hole (order is not kept).
#pragma once

#include <cstdint>

#include "core/memory.h"

template <typename T>
struct Array {
    int32_t count;
    T* items;  // null when no buffer is attached
};

// Cleared: no buffer, nothing allocated.
template <typename T>
Array<T>& arrayClear(Array<T>& a) {
    a.count = 0;
    a.items = nullptr;
    return a;
}

template <typename T>
Array<T>& arrayCreate(Array<T>& a, int32_t capacity) {
    a.count = 0;
    a.items = static_cast<T*>(heapAllocate(static_cast<size_t>(capacity) * sizeof(T)));
    return a;
}

template <typename T>
Array<T>& arrayAppend(Array<T>& a, const T& value) {
    a.items[a.count] = value;
    ++a.count;
    return a;
}

template <typename T>
T* arrayItem(const Array<T>& a, int32_t i) {
    return a.items + i;
}

template <typename T>
T* arrayLast(const Array<T>& a) {
    return a.items + (a.count - 1);
}

template <typename T>
Array<T>& arrayRemoveAt(Array<T>& a, int32_t i) {
    --a.count;
    if (i != a.count) a.items[i] = a.items[a.count];
    return a;
}

// Copies other's items into this array's existing buffer, which must be large enough.
template <typename T>
Array<T>& arrayAssignFrom(Array<T>& a, const Array<T>& other) {
    a.count = other.count;
    if (other.count > 0)
        memoryCopy(a.items, other.items, static_cast<size_t>(other.count) * sizeof(T));
    return a;
}

// Frees the buffer once; count is left as it was.
template <typename T>
Array<T>& arrayRelease(Array<T>& a) {
    if (a.items != nullptr) {
        heapFree(a.items);
        a.items = nullptr;
    }
    return a;
}
