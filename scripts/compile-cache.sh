# Sourced by the build scripts: compiles go through ccache when it is installed, keyed on the
# sources relative to the repository, so a fresh clone or another build folder reuses what an
# earlier build of the same sources compiled. Sets `compile_cache` to the arguments for cmake.
compile_cache=()
if command -v ccache >/dev/null 2>&1; then
  export CCACHE_BASEDIR="$top" CCACHE_NOHASHDIR=true CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-12G}"
  compile_cache=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
