# Small helpers that keep every package's CMakeLists to one call.

# Every target of the project (packages, tests, tools, benchmarks, fuzz targets, the stand-in)
# compiles with these. A dropped [[nodiscard]] result stops the build: -Wunused-result covers
# functions, -Wunused-value a [[nodiscard]] type's constructor (and any other unused value).
set(CORVANE_WARNINGS -Wall -Wextra -Wpedantic -Wno-missing-field-initializers
    -Werror=unused-result -Werror=unused-value)

# add_package(<target> SOURCES ... [DEPENDS ...] [GENERATE <tool> <input>] [QT] [HEADERS_ONLY])
# QT marks a package that needs Qt; the Qt-free core build (sanitizers, fuzzing) skips it.
# HEADERS_ONLY: a package of headers alone (SOURCES lists them), linked like any other.
# Every package has a layer in cmake/Layers.cmake, which the configure step checks.
# One static library per package. Headers are included as "<package path>/<file>.h"
# from the src/ folder, so every package sees the others by their path.
# GENERATE runs a Python generator (path from the project root) over an input file of the
# package's folder; see corvane_generate_sources.
function(add_package name)
  cmake_parse_arguments(ARG "QT;HEADERS_ONLY" "" "SOURCES;DEPENDS;GENERATE" ${ARGN})
  if(ARG_QT AND CORVANE_ONLY_CORE)
    return() # the sanitizer and fuzz builds leave Qt code out
  endif()
  if(ARG_HEADERS_ONLY)
    add_library(${name} INTERFACE ${ARG_SOURCES})
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} INTERFACE ${ARG_DEPENDS})
    corvane_record_package(${name} "${ARG_SOURCES}" "${ARG_DEPENDS}")
    return()
  endif()
  set(generated_dir "")
  if(ARG_GENERATE)
    corvane_generate_sources(${name} ${ARG_GENERATE} generated_dir generated_sources)
    list(APPEND ARG_SOURCES ${generated_sources})
  endif()
  add_library(${name} STATIC ${ARG_SOURCES})
  corvane_record_package(${name} "${ARG_SOURCES}" "${ARG_DEPENDS}")
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src ${generated_dir})
  target_compile_options(${name} PRIVATE ${CORVANE_WARNINGS})
  target_link_libraries(${name} PUBLIC ${ARG_DEPENDS})
  if(ARG_QT)
    set_target_properties(${name} PROPERTIES AUTOMOC ON)
  endif()
endfunction()

# add_package_test(<name> SOURCES ... [DEPENDS ...] [SHARDS n [ALONE <Suite.Case>...]])
# One GoogleTest executable, run by CTest as one test; with SHARDS as n tests (<name>_0 ...), each
# running every n-th case (GoogleTest's sharding), which CTest runs side by side: for a program
# whose cases take long one after another (a web engine's pages), so that no single entry holds
# the run while the other cores wait. Every case still runs once.
# ALONE names cases that take far longer than the others: each runs as a test of its own
# (<name>.<Suite.Case>), and the shards share the rest, so that two long cases never meet in one
# shard. A name that matches no case fails its test: a renamed case runs among the shards then,
# and its stale name here is caught.
function(add_package_test name)
  cmake_parse_arguments(ARG "QT" "SHARDS" "SOURCES;DEPENDS;ALONE" ${ARGN})
  if(ARG_QT AND CORVANE_ONLY_CORE)
    return()
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE ${CORVANE_WARNINGS})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${ARG_DEPENDS} GTest::gtest GTest::gmock GTest::gtest_main)
  if(ARG_QT)
    set_target_properties(${name} PROPERTIES AUTOMOC ON)
  endif()
  # One CTest test per executable: a process per case would cost more start-up than
  # the cases themselves, most of all under the sanitizers.
  set(environment "QT_QPA_PLATFORM=offscreen;LC_ALL=C.UTF-8")
  if(NOT ARG_SHARDS)
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "${environment}")
    set_property(GLOBAL PROPERTY CORVANE_TESTS_OF_${name} ${name})
    return()
  endif()
  math(EXPR last "${ARG_SHARDS} - 1")
  set(tests "")
  set(rest "")
  if(ARG_ALONE)
    set(once ${ARG_ALONE})
    list(REMOVE_DUPLICATES once)
    if(NOT once STREQUAL ARG_ALONE)
      message(FATAL_ERROR "${name}: ALONE names a case twice")
    endif()
    list(JOIN ARG_ALONE ":" alone)
    set(rest "--gtest_filter=-${alone}")
  endif()
  foreach(case IN LISTS ARG_ALONE)
    add_test(NAME ${name}.${case} COMMAND ${name} --gtest_filter=${case})
    set_tests_properties(${name}.${case} PROPERTIES ENVIRONMENT "${environment}"
                         FAIL_REGULAR_EXPRESSION "Running 0 tests")
    list(APPEND tests ${name}.${case})
  endforeach()
  foreach(shard RANGE ${last})
    add_test(NAME ${name}_${shard} COMMAND ${name} ${rest})
    set_tests_properties(${name}_${shard} PROPERTIES ENVIRONMENT
                         "${environment};GTEST_TOTAL_SHARDS=${ARG_SHARDS};GTEST_SHARD_INDEX=${shard}")
    list(APPEND tests ${name}_${shard})
  endforeach()
  set_property(GLOBAL PROPERTY CORVANE_TESTS_OF_${name} ${tests})
endfunction()

# Adds every folder below <dir> that has a CMakeLists.txt, so a new package needs
# no edit of a shared file. Folders are added in sorted order.
function(corvane_add_subdirectories dir)
  file(GLOB_RECURSE lists RELATIVE ${CMAKE_CURRENT_SOURCE_DIR}/${dir}
       ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*/CMakeLists.txt)
  list(SORT lists)
  foreach(list_file IN LISTS lists)
    get_filename_component(sub ${list_file} DIRECTORY)
    add_subdirectory(${dir}/${sub})
  endforeach()
endfunction()

# corvane_generate_sources(<target> <tool> <input> <dir var> <sources var>)
# Generated code goes into the build tree, never into src/. The tool is asked at configure time
# which files it writes ("--list-outputs <input>", paths relative to the output folder, ";"-separated),
# and at build time writes them ("<input> <output folder>"); headers among them are included by
# the same relative path, e.g. "app/generated/message_key.h".
function(corvane_generate_sources target tool input dir_var sources_var)
  set(tool ${PROJECT_SOURCE_DIR}/${tool})
  set(input ${CMAKE_CURRENT_SOURCE_DIR}/${input})
  set(out ${CMAKE_CURRENT_BINARY_DIR}/generated)
  execute_process(COMMAND ${Python3_EXECUTABLE} ${tool} --list-outputs ${input}
                  OUTPUT_VARIABLE files OUTPUT_STRIP_TRAILING_WHITESPACE
                  COMMAND_ERROR_IS_FATAL ANY)
  list(TRANSFORM files PREPEND ${out}/)
  # the list of files may change with the input
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${input} ${tool})
  add_custom_command(OUTPUT ${files}
                     COMMAND ${Python3_EXECUTABLE} ${tool} ${input} ${out}
                     DEPENDS ${tool} ${input}
                     COMMENT "Generating the sources of ${target}"
                     VERBATIM)
  set(${dir_var} ${out} PARENT_SCOPE)
  set(${sources_var} ${files} PARENT_SCOPE)
endfunction()

# Qt WebEngine's own code frees some of its objects with a sized delete of another size, which
# AddressSanitizer stops on (new-delete-type-mismatch). Whatever opens a web view turns off that
# one check for itself; every other check, and everything else, keeps it.
set(CORVANE_WEB_ENGINE_ASAN_EXCEPTION "new_delete_type_mismatch=0")

# corvane_test_opens_web_engine(<test>...)
# The exception for a test, through its environment.
# The exception is compiled into the test program as well (corvane_program_opens_web_engine),
# so that the program run by hand with the project's ASAN_OPTIONS (scripts/sanitize.sh) runs to
# its end too.
function(corvane_test_opens_web_engine)
  foreach(name IN LISTS ARGN)
    if(NOT TARGET ${name})
      continue()
    endif()
    corvane_program_opens_web_engine(${name})
    get_property(tests GLOBAL PROPERTY CORVANE_TESTS_OF_${name})
    foreach(test IN LISTS tests)
      set_property(TEST ${test} APPEND PROPERTY ENVIRONMENT_MODIFICATION
                   "ASAN_OPTIONS=string_append::${CORVANE_WEB_ENGINE_ASAN_EXCEPTION}")
    endforeach()
  endforeach()
endfunction()

# corvane_program_opens_web_engine(<target>...)
# The exception for a program that people run, compiled into it in sanitizer builds only (as
# the sanitizer's default options), so that it runs under the sanitizers as it is. An
# ASAN_OPTIONS that names the check still decides.
function(corvane_program_opens_web_engine)
  if(NOT CORVANE_SANITIZE)
    return()
  endif()
  foreach(target IN LISTS ARGN)
    target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/src/webview_flow/page/web_engine_asan_options.cpp)
    target_compile_definitions(${target} PRIVATE
                               CORVANE_WEB_ENGINE_ASAN_EXCEPTION="${CORVANE_WEB_ENGINE_ASAN_EXCEPTION}")
  endforeach()
endfunction()

# The package graph, for corvane_check_packages (see cmake/Layers.cmake).
function(corvane_layer layer)
  foreach(package IN LISTS ARGN)
    set_property(GLOBAL PROPERTY CORVANE_LAYER_${package} ${layer})
  endforeach()
endfunction()

function(corvane_record_package name sources depends)
  set(absolute "")
  foreach(source IN LISTS sources)
    if(IS_ABSOLUTE "${source}")
      list(APPEND absolute "${source}")
    else()
      list(APPEND absolute "${CMAKE_CURRENT_SOURCE_DIR}/${source}")
    endif()
  endforeach()
  set_property(GLOBAL APPEND PROPERTY CORVANE_PACKAGES ${name})
  set_property(GLOBAL PROPERTY CORVANE_PACKAGE_SOURCES_${name} "${absolute}")
  set_property(GLOBAL PROPERTY CORVANE_PACKAGE_DEPENDS_${name} "${depends}")
endfunction()

# Writes the graph of every package added so far and checks it; a breach stops the configure step.
function(corvane_check_packages)
  get_property(packages GLOBAL PROPERTY CORVANE_PACKAGES)
  set(entries "")
  set(missing "")
  foreach(name IN LISTS packages)
    get_property(layer GLOBAL PROPERTY CORVANE_LAYER_${name})
    if(NOT layer)
      list(APPEND missing ${name})
      continue()
    endif()
    get_property(sources GLOBAL PROPERTY CORVANE_PACKAGE_SOURCES_${name})
    get_property(depends GLOBAL PROPERTY CORVANE_PACKAGE_DEPENDS_${name})
    set(source_items "")
    foreach(source IN LISTS sources)
      list(APPEND source_items "\"${source}\"")
    endforeach()
    set(depend_items "")
    foreach(depend IN LISTS depends)
      list(APPEND depend_items "\"${depend}\"")
    endforeach()
    list(JOIN source_items "," source_text)
    list(JOIN depend_items "," depend_text)
    list(APPEND entries "{\"name\":\"${name}\",\"layer\":${layer},\"sources\":[${source_text}],\"depends\":[${depend_text}]}")
  endforeach()
  if(missing)
    message(FATAL_ERROR "These packages have no layer in cmake/Layers.cmake: ${missing}")
  endif()
  list(JOIN entries ",\n" entries_text)
  set(graph ${CMAKE_BINARY_DIR}/package_graph.json)
  file(WRITE ${graph} "{\"src\":\"${PROJECT_SOURCE_DIR}/src\",\"packages\":[\n${entries_text}]}\n")
  execute_process(COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/scripts/check_packages.py ${graph}
                  OUTPUT_VARIABLE breaches RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "The package graph breaks its rules (cmake/Layers.cmake):\n${breaches}")
  endif()
endfunction()

# Every target that compiles code has CORVANE_WARNINGS (a target added with add_executable or
# add_library names them itself); one without them stops the configure step.
function(corvane_check_warnings)
  set(missing "")
  set(folders ${PROJECT_SOURCE_DIR})
  while(folders)
    list(POP_FRONT folders folder)
    get_property(subfolders DIRECTORY ${folder} PROPERTY SUBDIRECTORIES)
    list(APPEND folders ${subfolders})
    get_property(targets DIRECTORY ${folder} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
      get_target_property(type ${target} TYPE)
      if(NOT type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$")
        continue()
      endif()
      get_target_property(options ${target} COMPILE_OPTIONS)
      foreach(warning IN LISTS CORVANE_WARNINGS)
        if(NOT warning IN_LIST options)
          list(APPEND missing ${target})
          break()
        endif()
      endforeach()
    endforeach()
  endwhile()
  if(missing)
    message(FATAL_ERROR "These targets do not compile with CORVANE_WARNINGS (cmake/AddPackage.cmake): ${missing}")
  endif()
endfunction()
