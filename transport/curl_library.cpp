/*
 * Fills a table of libcurl's functions at run time and hands out one shared pointer to it. Get
 * runs Load once and keeps its result, be it the table or nullptr; LoadInBackground only makes the
 * same call earlier, on another thread. Callers must check for nullptr before using an entry.
 */
#include "transport/curl_library.h"

#include <dlfcn.h>

#include <mutex>
#include <system_error>
#include <thread>

namespace harvo {
namespace {

// The shared object of libcurl4's ABI, the one the build compiled against.
constexpr const char* kCurlSoname = "libcurl.so.4";

template <typename Function>
bool Resolve(void* handle, const char* name, Function& function) {
    // dlsym gives an untyped address; the cast takes its type from the field, which the header
    // declares from libcurl's own prototype.
    function = reinterpret_cast<Function>(::dlsym(handle, name));
    return function != nullptr;
}

const CurlLibrary* Load() {
    // RTLD_NOW binds the symbols here, so an unresolved one fails the load instead of a later
    // call.
    void* handle = ::dlopen(kCurlSoname, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        return nullptr;
    }
    // Never unloaded: handles and threads of the library live until the end.
    static CurlLibrary library;
    const bool complete =
        Resolve(handle, "curl_global_init", library.global_init) &&
        Resolve(handle, "curl_easy_init", library.easy_init) &&
        Resolve(handle, "curl_easy_cleanup", library.easy_cleanup) &&
        Resolve(handle, "curl_easy_setopt", library.easy_setopt) &&
        Resolve(handle, "curl_easy_getinfo", library.easy_getinfo) &&
        Resolve(handle, "curl_slist_append", library.slist_append) &&
        Resolve(handle, "curl_slist_free_all", library.slist_free_all) &&
        Resolve(handle, "curl_url", library.url) &&
        Resolve(handle, "curl_url_cleanup", library.url_cleanup) &&
        Resolve(handle, "curl_url_set", library.url_set) &&
        Resolve(handle, "curl_url_get", library.url_get) &&
        Resolve(handle, "curl_free", library.free) &&
        Resolve(handle, "curl_multi_init", library.multi_init) &&
        Resolve(handle, "curl_multi_cleanup", library.multi_cleanup) &&
        Resolve(handle, "curl_multi_add_handle", library.multi_add_handle) &&
        Resolve(handle, "curl_multi_remove_handle", library.multi_remove_handle) &&
        Resolve(handle, "curl_multi_perform", library.multi_perform) &&
        Resolve(handle, "curl_multi_poll", library.multi_poll) &&
        Resolve(handle, "curl_multi_info_read", library.multi_info_read);
    // The chain above stops at the first missing name, and global_init is called only once every
    // entry is filled.
    if (!complete || library.global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
        return nullptr;
    }
    return &library;
}

} // namespace

const CurlLibrary* CurlLibrary::Get() {
    static std::once_flag once;
    static const CurlLibrary* loaded = nullptr;
    // A caller that arrives during the load waits here until it ends; a failed load is not tried
    // again.
    std::call_once(once, [] { loaded = Load(); });
    return loaded;
}

void CurlLibrary::LoadInBackground() {
    try {
        std::thread([] { Get(); }).detach();
    } catch (const std::system_error&) {
        // The first exchange loads it then.
    }
}

} // namespace harvo
