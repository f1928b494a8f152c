# Sourced by the run scripts. build_quietly TARGET...: builds the targets in ./build and
# shows the build's output only when it builds something or fails. On a built tree ninja
# says only that it re-checked the globbed folders (behind a progress count such as "[0/2]"
# when its output is a pipe) and had no work to do: those two lines are left out, so a
# start of a built tree prints nothing of the build. The output streams
# as it comes (a first build takes minutes). It returns the build's own status, whatever the
# caller's options (with or without pipefail or -e, or in an `if`), so a failed build stops
# a calling script that runs under -e.
build_quietly() {
  cmake --build build -j "$(nproc)" --target "$@" 2>&1 \
    | { grep --line-buffered -v -x -E -e '(\[[0-9]+/[0-9]+\] )?Re-checking globbed directories\.\.\.' \
        -e 'ninja: no work to do\.' || true; }
  return "${PIPESTATUS[0]}" # the build's, not the filter's: a pipeline's own is its last command's
}
