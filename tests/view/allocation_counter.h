#pragma once
// Counts operator new calls on the thread that asks for it (other threads of Qt and Mesa may
// allocate at any time), so a test can prove that a camera step or a frame allocates nothing.
// Replaces the global operator new and delete: include it in exactly one file of a test program.

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
std::atomic<long> g_allocations{0};
thread_local bool t_counting = false;
}  // namespace

[[gnu::noinline]] void* operator new(std::size_t size)
{
    if (t_counting) ++g_allocations;
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
[[gnu::noinline]] void operator delete(void* p) noexcept
{
    std::free(p);
}
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}
