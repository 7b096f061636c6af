# Sourced by scripts/run, scripts/test and scripts/check-build-folder: the one build folder that
# running and testing share, configured alike by both, so that neither compiles again what the
# other built. Sets `top` (the checkout as the system names it, without the links it may have
# been reached through: one spelling for every build command), `build` (VENDOLIN_BUILD_DIR, else
# build/ in the checkout) and `compile_cache`, and defines configure_for_run and
# configure_for_test.
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd -P)
build=$(realpath -m "${VENDOLIN_BUILD_DIR:-$top/build}")
. "$top/scripts/compile-cache.sh"

# Every object is compiled with the same command by both scripts: the same generator, build
# type, compile cache and warnings as errors. Only the tests' folders differ, which add targets
# and change none.
configure_build() {
  cmake -S "$top" -B "$build" -G Ninja "${compile_cache[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DVENDOLIN_WERROR=ON "$@" >/dev/null
}

# A folder configured here first leaves the tests out (their packages are scripts/test's); one
# that scripts/test configured keeps them.
configure_for_run() {
  if [ -f "$build/CMakeCache.txt" ]; then configure_build; else configure_build -DVENDOLIN_TESTS=OFF; fi
}

configure_for_test() { configure_build -DVENDOLIN_TESTS=ON; }
