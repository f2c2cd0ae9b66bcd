// libcurl, loaded when the first request needs it rather than with the program.
//
// The program's window does not need libcurl to appear, and libcurl brings some two dozen
// libraries of its own (TLS, Kerberos, LDAP, SSH, ...): loading them with the program
// added about a tenth of a second's share to every start. Here the libcurl functions the
// program calls are defined as small forwarders; the first call of any of them loads
// libcurl (on whichever thread makes it, usually a request's own job) and initialises it.
// Windows links libcurl in the usual way and does not build this file.
#ifndef _WIN32

#define CURL_DISABLE_TYPECHECK 1
#include <curl/curl.h>

#include "platform/late_library.h"

#include <dlfcn.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace {

// The library the program was built against, by its versioned name.
#ifdef DAZA_CURL_SONAME
constexpr const char* CURL_SONAME = DAZA_CURL_SONAME;
#else
constexpr const char* CURL_SONAME = "libcurl.so.4";
#endif

struct Curl {
    CURLcode (*global_init)(long);
    CURL* (*easy_init)();
    CURLcode (*easy_setopt)(CURL*, CURLoption, ...);
    CURLcode (*easy_getinfo)(CURL*, CURLINFO, ...);
    CURLcode (*easy_perform)(CURL*);
    void (*easy_cleanup)(CURL*);
    const char* (*easy_strerror)(CURLcode);
    curl_slist* (*slist_append)(curl_slist*, const char*);
    void (*slist_free_all)(curl_slist*);
    void (*url_cleanup)(CURLU*);
    CURLM* (*multi_init)();
    CURLMcode (*multi_add_handle)(CURLM*, CURL*);
    CURLMcode (*multi_remove_handle)(CURLM*, CURL*);
    CURLMcode (*multi_perform)(CURLM*, int*);
    CURLMcode (*multi_poll)(CURLM*, curl_waitfd*, unsigned int, int, int*);
    CURLMsg* (*multi_info_read)(CURLM*, int*);
    CURLMcode (*multi_cleanup)(CURLM*);
};

[[noreturn]] void missing(const char* what) {
    // Without libcurl no request can be made at all; the package always carries it.
    std::fprintf(stderr, "Velk V Daza: cannot load %s: %s\n", what, dlerror());
    std::abort();
}

template <typename F>
void take(void* lib, const char* name, F& slot) {
    if (!daza::take_symbol(lib, name, slot)) missing(name);
}

const Curl& curl() {
    // Function-local: built once, by the first caller, while any others wait.
    static const Curl loaded = [] {
        void* lib = daza::open_late(CURL_SONAME);
        if (!lib) missing(CURL_SONAME);
        Curl c{};
        take(lib, "curl_global_init", c.global_init);
        take(lib, "curl_easy_init", c.easy_init);
        take(lib, "curl_easy_setopt", c.easy_setopt);
        take(lib, "curl_easy_getinfo", c.easy_getinfo);
        take(lib, "curl_easy_perform", c.easy_perform);
        take(lib, "curl_easy_cleanup", c.easy_cleanup);
        take(lib, "curl_easy_strerror", c.easy_strerror);
        take(lib, "curl_slist_append", c.slist_append);
        take(lib, "curl_slist_free_all", c.slist_free_all);
        take(lib, "curl_url_cleanup", c.url_cleanup);
        take(lib, "curl_multi_init", c.multi_init);
        take(lib, "curl_multi_add_handle", c.multi_add_handle);
        take(lib, "curl_multi_remove_handle", c.multi_remove_handle);
        take(lib, "curl_multi_perform", c.multi_perform);
        take(lib, "curl_multi_poll", c.multi_poll);
        take(lib, "curl_multi_info_read", c.multi_info_read);
        take(lib, "curl_multi_cleanup", c.multi_cleanup);
        // Done here, once and before any handle exists, whoever asks first.
        c.global_init(CURL_GLOBAL_DEFAULT);
        return c;
    }();
    return loaded;
}

}  // namespace

extern "C" {

CURLcode curl_global_init(long flags) {
    return curl().global_init(flags);
}

CURL* curl_easy_init() {
    return curl().easy_init();
}

// An option's number tells the type of its one argument.
CURLcode curl_easy_setopt(CURL* handle, CURLoption option, ...) {
    va_list args;
    va_start(args, option);
    CURLcode rc;
    if (option < CURLOPTTYPE_OBJECTPOINT)
        rc = curl().easy_setopt(handle, option, va_arg(args, long));
    else if (option < CURLOPTTYPE_FUNCTIONPOINT)
        rc = curl().easy_setopt(handle, option, va_arg(args, void*));
    else if (option < CURLOPTTYPE_OFF_T)
        rc = curl().easy_setopt(handle, option, va_arg(args, void (*)()));
    else if (option < CURLOPTTYPE_BLOB)
        rc = curl().easy_setopt(handle, option, va_arg(args, curl_off_t));
    else
        rc = curl().easy_setopt(handle, option, va_arg(args, void*));
    va_end(args);
    return rc;
}

// Every piece of information is written through the one pointer that follows.
CURLcode curl_easy_getinfo(CURL* handle, CURLINFO info, ...) {
    va_list args;
    va_start(args, info);
    void* out = va_arg(args, void*);
    va_end(args);
    return curl().easy_getinfo(handle, info, out);
}

CURLcode curl_easy_perform(CURL* handle) {
    return curl().easy_perform(handle);
}

void curl_easy_cleanup(CURL* handle) {
    curl().easy_cleanup(handle);
}

const char* curl_easy_strerror(CURLcode code) {
    return curl().easy_strerror(code);
}

curl_slist* curl_slist_append(curl_slist* list, const char* text) {
    return curl().slist_append(list, text);
}

void curl_slist_free_all(curl_slist* list) {
    curl().slist_free_all(list);
}

void curl_url_cleanup(CURLU* url) {
    curl().url_cleanup(url);
}

CURLM* curl_multi_init() {
    return curl().multi_init();
}

CURLMcode curl_multi_add_handle(CURLM* multi, CURL* handle) {
    return curl().multi_add_handle(multi, handle);
}

CURLMcode curl_multi_remove_handle(CURLM* multi, CURL* handle) {
    return curl().multi_remove_handle(multi, handle);
}

CURLMcode curl_multi_perform(CURLM* multi, int* running) {
    return curl().multi_perform(multi, running);
}

CURLMcode curl_multi_poll(CURLM* multi, curl_waitfd* extra, unsigned int extra_count, int timeout_ms, int* ready) {
    return curl().multi_poll(multi, extra, extra_count, timeout_ms, ready);
}

CURLMsg* curl_multi_info_read(CURLM* multi, int* left) {
    return curl().multi_info_read(multi, left);
}

CURLMcode curl_multi_cleanup(CURLM* multi) {
    return curl().multi_cleanup(multi);
}

}  // extern "C"

#endif  // _WIN32
