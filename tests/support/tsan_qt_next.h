#pragma once

// Part of the library of tsan_qt_locks.cpp: what each of its files needs to
// stand in front of Qt's symbols and to tell ThreadSanitizer of an order.
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

extern "C" {
void __tsan_acquire(void *addr) __attribute__((weak));
void __tsan_release(void *addr) __attribute__((weak));
}

namespace tsan_qt {

// Qt's definition of the symbol this library stands in front of.
template <typename F>
F next(const char *symbol)
{
    void *p = dlsym(RTLD_NEXT, symbol);
    if (!p) {
        std::fprintf(stderr, "tsan_qt_locks: %s not found behind the preload\n", symbol);
        std::abort();
    }
    return reinterpret_cast<F>(p);
}

} // namespace tsan_qt
