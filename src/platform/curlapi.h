#pragma once

// Inside src/platform only: libcurl, loaded when the first transfer or mail needs it rather
// than with the program, whose first window needs none of it (libcurl and the libraries it
// brings took a quarter of the start). Included instead of <curl/curl.h>: the curl calls of
// the transfer, mail and loop code go through the table of the library loaded at their first
// use. When the library cannot be loaded, every handle fails to be made, and every call fails
// with CURLE_FAILED_INIT and says so.
#define CURL_DISABLE_TYPECHECK 1
#include <curl/curl.h>

namespace vendolin::curlapi {

struct Api {
  decltype(&::curl_global_init) global_init;
  decltype(&::curl_easy_init) easy_init;
  decltype(&::curl_easy_setopt) easy_setopt;
  decltype(&::curl_easy_getinfo) easy_getinfo;
  decltype(&::curl_easy_perform) easy_perform;
  decltype(&::curl_easy_reset) easy_reset;
  decltype(&::curl_easy_cleanup) easy_cleanup;
  decltype(&::curl_easy_strerror) easy_strerror;
  decltype(&::curl_multi_init) multi_init;
  decltype(&::curl_multi_setopt) multi_setopt;
  decltype(&::curl_multi_add_handle) multi_add_handle;
  decltype(&::curl_multi_remove_handle) multi_remove_handle;
  decltype(&::curl_multi_perform) multi_perform;
  decltype(&::curl_multi_poll) multi_poll;
  decltype(&::curl_multi_info_read) multi_info_read;
  decltype(&::curl_multi_cleanup) multi_cleanup;
  decltype(&::curl_slist_append) slist_append;
  decltype(&::curl_slist_free_all) slist_free_all;
};

// The library's calls, loaded at the first call of this (once per program).
const Api& api();

}  // namespace vendolin::curlapi

// curl.h's own forwarding macros give way to the table's calls.
#undef curl_easy_setopt
#undef curl_easy_getinfo
#undef curl_multi_setopt
#define curl_global_init ::vendolin::curlapi::api().global_init
#define curl_easy_init ::vendolin::curlapi::api().easy_init
#define curl_easy_setopt ::vendolin::curlapi::api().easy_setopt
#define curl_easy_getinfo ::vendolin::curlapi::api().easy_getinfo
#define curl_easy_perform ::vendolin::curlapi::api().easy_perform
#define curl_easy_reset ::vendolin::curlapi::api().easy_reset
#define curl_easy_cleanup ::vendolin::curlapi::api().easy_cleanup
#define curl_easy_strerror ::vendolin::curlapi::api().easy_strerror
#define curl_multi_init ::vendolin::curlapi::api().multi_init
#define curl_multi_setopt ::vendolin::curlapi::api().multi_setopt
#define curl_multi_add_handle ::vendolin::curlapi::api().multi_add_handle
#define curl_multi_remove_handle ::vendolin::curlapi::api().multi_remove_handle
#define curl_multi_perform ::vendolin::curlapi::api().multi_perform
#define curl_multi_poll ::vendolin::curlapi::api().multi_poll
#define curl_multi_info_read ::vendolin::curlapi::api().multi_info_read
#define curl_multi_cleanup ::vendolin::curlapi::api().multi_cleanup
#define curl_slist_append ::vendolin::curlapi::api().slist_append
#define curl_slist_free_all ::vendolin::curlapi::api().slist_free_all
