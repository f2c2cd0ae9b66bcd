#pragma once
// Runs a function on a thread with a small stack, as the program's readers may run on
// Windows (1 MB is its default thread stack). A reader that recurses over its input
// crashes here instead of passing on the test runner's roomy main stack.

#include <pthread.h>

#include <cstddef>
#include <exception>
#include <functional>
#include <stdexcept>

namespace daza::test {

constexpr std::size_t WINDOWS_STACK = 1024 * 1024;

inline void run_on_small_stack(const std::function<void()>& fn, std::size_t stack = WINDOWS_STACK) {
    struct Box {
        const std::function<void()>* fn;
        std::exception_ptr failure;
    } box{&fn, nullptr};
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, stack);
    pthread_t thread;
    const int made = pthread_create(
        &thread, &attr,
        [](void* p) -> void* {
            auto* b = static_cast<Box*>(p);
            try {
                (*b->fn)();
            } catch (...) {
                b->failure = std::current_exception();
            }
            return nullptr;
        },
        &box);
    pthread_attr_destroy(&attr);
    if (made != 0) throw std::runtime_error("cannot start a thread");
    pthread_join(thread, nullptr);
    if (box.failure) std::rethrow_exception(box.failure);
}

}  // namespace daza::test
