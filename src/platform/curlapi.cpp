#include "platform/curlapi.h"

#include <dlfcn.h>

#include <cstdarg>
#include <cstdio>
#include <type_traits>

namespace vendolin::curlapi {
namespace {

// What the calls do when libcurl cannot be loaded: nothing is made, everything fails.
CURLcode noGlobalInit(long) { return CURLE_FAILED_INIT; }
CURL* noEasy() { return nullptr; }
CURLcode noEasyCall(CURL*, CURLoption, ...) { return CURLE_FAILED_INIT; }
CURLcode noGetinfo(CURL*, CURLINFO, ...) { return CURLE_FAILED_INIT; }
CURLcode noPerform(CURL*) { return CURLE_FAILED_INIT; }
void noReset(CURL*) {}
void noCleanup(CURL*) {}
const char* noStrerror(CURLcode) { return "libcurl non disponibile"; }
CURLM* noMulti() { return nullptr; }
CURLMcode noMultiSetopt(CURLM*, CURLMoption, ...) { return CURLM_BAD_HANDLE; }
CURLMcode noMultiHandle(CURLM*, CURL*) { return CURLM_BAD_HANDLE; }
CURLMcode noMultiPerform(CURLM*, int* running) {
  if (running) *running = 0;
  return CURLM_BAD_HANDLE;
}
CURLMcode noMultiPoll(CURLM*, curl_waitfd[], unsigned int, int, int*) { return CURLM_BAD_HANDLE; }
CURLMsg* noInfoRead(CURLM*, int* left) {
  if (left) *left = 0;
  return nullptr;
}
CURLMcode noMultiCleanup(CURLM*) { return CURLM_BAD_HANDLE; }
curl_slist* noSlistAppend(curl_slist*, const char*) { return nullptr; }
void noSlistFree(curl_slist*) {}

constexpr Api kMissing{noGlobalInit,   noEasy,        noEasyCall,    noGetinfo,
                       noPerform,      noReset,       noCleanup,     noStrerror,
                       noMulti,        noMultiSetopt, noMultiHandle, noMultiHandle,
                       noMultiPerform, noMultiPoll,   noInfoRead,    noMultiCleanup,
                       noSlistAppend,  noSlistFree};

Api load() {
  // Its own symbols stay its own: nothing the program loads later binds to them.
  void* library = ::dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    std::fprintf(stderr, "vendolin: libcurl non si può caricare (%s): niente trasferimenti né "
                 "posta.\n", ::dlerror());
    return kMissing;
  }
  Api api{};
  bool whole = true;
  const auto take = [&](auto& call, const char* name) {
    call = reinterpret_cast<std::remove_reference_t<decltype(call)>>(::dlsym(library, name));
    whole = whole && call != nullptr;
  };
  take(api.global_init, "curl_global_init");
  take(api.easy_init, "curl_easy_init");
  take(api.easy_setopt, "curl_easy_setopt");
  take(api.easy_getinfo, "curl_easy_getinfo");
  take(api.easy_perform, "curl_easy_perform");
  take(api.easy_reset, "curl_easy_reset");
  take(api.easy_cleanup, "curl_easy_cleanup");
  take(api.easy_strerror, "curl_easy_strerror");
  take(api.multi_init, "curl_multi_init");
  take(api.multi_setopt, "curl_multi_setopt");
  take(api.multi_add_handle, "curl_multi_add_handle");
  take(api.multi_remove_handle, "curl_multi_remove_handle");
  take(api.multi_perform, "curl_multi_perform");
  take(api.multi_poll, "curl_multi_poll");
  take(api.multi_info_read, "curl_multi_info_read");
  take(api.multi_cleanup, "curl_multi_cleanup");
  take(api.slist_append, "curl_slist_append");
  take(api.slist_free_all, "curl_slist_free_all");
  if (whole) return api;
  std::fprintf(stderr, "vendolin: la libcurl caricata non ha tutte le funzioni attese.\n");
  return kMissing;
}

}  // namespace

const Api& api() {
  static const Api loaded = load();
  return loaded;
}

}  // namespace vendolin::curlapi
