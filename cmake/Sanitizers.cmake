# corvane_sanitizer_options(<var> <sanitize> <fuzz>): the compile options of a tree with the
# sanitizers (CORVANE_SANITIZE) and with the fuzz targets' coverage (CORVANE_FUZZ), either or both.
# The top level adds them for its own tree; tests/scripts compiles a probe with those of a
# sanitizer tree without the fuzz targets, which nobody builds every day, so that it cannot stop
# building unseen. The order is the one the trees have always had: another order alone would
# miss the compiler cache.
function(corvane_sanitizer_options var sanitize fuzz)
  set(options "")
  if(sanitize)
    list(APPEND options -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  endif()
  if(fuzz)
    list(APPEND options -fsanitize=fuzzer-no-link)
  endif()
  if(sanitize)
    # UBSan's check of function types (part of "undefined") cannot be emitted by clang 14 for an
    # inline coroutine that is no instance member (a function template, a static member
    # template): its resume and destroy parts get the coroutine's signature data measured from
    # the coroutine itself, in another section, and the assembler stops ("Cannot represent a
    # difference across sections"). tests/scripts/inline_coroutine.cpp shows it.
    list(APPEND options -fno-sanitize=function)
  endif()
  set(${var} ${options} PARENT_SCOPE)
endfunction()
