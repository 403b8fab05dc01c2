// support_shared.cpp -- the test helpers that are the same on every system: the heap's count, the fresh
// headless machine and screen, a program's exit code, a pixel.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "display/vesa_screen.h"
#include "machine/pc_testing.h"
#include "support.h"

namespace {
std::atomic<uint64_t> allocationCount{0};
}

// The replacements pair malloc with free; GCC cannot see that across the inlined standard containers.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
    allocationCount.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
    return operator new(size);
}
// The library's nothrow forms (std::stable_sort's buffer) must come from malloc too, or their free
// mismatches.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    allocationCount.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(size ? size : 1);
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept {
    return operator new(size, tag);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}

uint64_t heapAllocations() {
    return allocationCount.load(std::memory_order_relaxed);
}

void freshMachine(uint32_t granularity, const std::string& script) {
    HeadlessOptions options;
    options.granularity = granularity;
    options.seedGiven = true;
    freshMachineWith(options, script);
}

void freshMachineWith(HeadlessOptions options, const std::string& script) {
    std::vector<ScriptEvent> events;
    std::string error;
    if (!parseScript(script, events, error)) ADD_FAILURE() << error;
    if (!startHeadless(options, std::move(events), error)) ADD_FAILURE() << error;
    pc::setExitThrows(true);
}

void freshScreen(uint32_t granularity) {
    freshMachine(granularity);
    VesaScreen = VesaScreenRecord{};
    setVesaMode(0x101);
}

int exitCodeOf(const std::function<void()>& body) {
    try {
        body();
    } catch (const ProgramExit& e) {
        return e.code;
    }
    return -1;
}

uint8_t pixelAt(int x, int y) {
    return pc::displayMemory()[y * 640 + x];
}
