#pragma once
// The coroutine library types under one name: C++20's <coroutine> where the standard library has
// it, else the Coroutines TS header that older libraries ship (the WebAssembly toolchain's).

#if __has_include(<coroutine>) && !defined(__EMSCRIPTEN__)
#include <coroutine>
namespace velmora::coro {
using std::coroutine_handle;
using std::suspend_always;
using std::suspend_never;
}  // namespace velmora::coro
#else
#include <experimental/coroutine>
namespace velmora::coro {
using std::experimental::coroutine_handle;
using std::experimental::suspend_always;
using std::experimental::suspend_never;
}  // namespace velmora::coro
#endif
