#pragma once

#include <curl/curl.h>

namespace harvo {

// libcurl, loaded when the first exchange needs it rather than with the
// program: it brings some twenty libraries (TLS, LDAP, SSH, Kerberos, IDN)
// whose loading and start-up the first screen would otherwise wait for,
// while the handheld speaks plain HTTP only.
struct CurlLibrary final {
    decltype(&::curl_global_init) global_init = nullptr;
    decltype(&::curl_easy_init) easy_init = nullptr;
    decltype(&::curl_easy_cleanup) easy_cleanup = nullptr;
    decltype(&::curl_easy_setopt) easy_setopt = nullptr;
    decltype(&::curl_easy_getinfo) easy_getinfo = nullptr;
    decltype(&::curl_slist_append) slist_append = nullptr;
    decltype(&::curl_slist_free_all) slist_free_all = nullptr;
    decltype(&::curl_url) url = nullptr;
    decltype(&::curl_url_cleanup) url_cleanup = nullptr;
    decltype(&::curl_url_set) url_set = nullptr;
    decltype(&::curl_url_get) url_get = nullptr;
    decltype(&::curl_free) free = nullptr;
    decltype(&::curl_multi_init) multi_init = nullptr;
    decltype(&::curl_multi_cleanup) multi_cleanup = nullptr;
    decltype(&::curl_multi_add_handle) multi_add_handle = nullptr;
    decltype(&::curl_multi_remove_handle) multi_remove_handle = nullptr;
    decltype(&::curl_multi_perform) multi_perform = nullptr;
    decltype(&::curl_multi_poll) multi_poll = nullptr;
    decltype(&::curl_multi_info_read) multi_info_read = nullptr;

    // The library, loaded and initialised at the first call from any thread;
    // nullptr when it cannot be loaded.
    static const CurlLibrary* Get();
    // Loads it on a thread of its own, so the first exchange finds it ready.
    static void LoadInBackground();
};

} // namespace harvo
