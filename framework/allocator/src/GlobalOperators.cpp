// The replaceable global allocation and release functions, every form C++20
// declares, so that nothing in a program linking this reaches the runtime's
// own heap through operator new or delete. Sized forms ignore the size: the
// block header holds it. Aligned forms must be released with their alignment,
// which the language guarantees.
#include <cstddef>
#include <new>

#include "framework/DebugAllocator.h"

namespace {
size_t alignmentOf(std::align_val_t alignment) { return static_cast<size_t>(alignment); }
}  // namespace

void* operator new(std::size_t n) { return Memory::allocateOrThrow(n); }
void* operator new[](std::size_t n) { return Memory::allocateOrThrow(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return Memory::allocate(n); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return Memory::allocate(n); }

void* operator new(std::size_t n, std::align_val_t alignment) {
    return Memory::allocateOrThrow(n, alignmentOf(alignment));
}
void* operator new[](std::size_t n, std::align_val_t alignment) {
    return Memory::allocateOrThrow(n, alignmentOf(alignment));
}
void* operator new(std::size_t n, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return Memory::allocate(n, alignmentOf(alignment));
}
void* operator new[](std::size_t n, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return Memory::allocate(n, alignmentOf(alignment));
}

void operator delete(void* p) noexcept { Memory::release(p); }
void operator delete[](void* p) noexcept { Memory::release(p); }
void operator delete(void* p, std::size_t) noexcept { Memory::release(p); }
void operator delete[](void* p, std::size_t) noexcept { Memory::release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { Memory::release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { Memory::release(p); }

void operator delete(void* p, std::align_val_t alignment) noexcept {
    Memory::release(p, alignmentOf(alignment));
}
void operator delete[](void* p, std::align_val_t alignment) noexcept {
    Memory::release(p, alignmentOf(alignment));
}
void operator delete(void* p, std::size_t, std::align_val_t alignment) noexcept {
    Memory::release(p, alignmentOf(alignment));
}
void operator delete[](void* p, std::size_t, std::align_val_t alignment) noexcept {
    Memory::release(p, alignmentOf(alignment));
}
void operator delete(void* p, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    Memory::release(p, alignmentOf(alignment));
}
void operator delete[](void* p, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    Memory::release(p, alignmentOf(alignment));
}
