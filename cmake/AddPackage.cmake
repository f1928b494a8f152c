# Small helpers that keep every package's CMakeLists to one call.

set(CORVANE_WARNINGS -Wall -Wextra -Wpedantic -Wno-missing-field-initializers)

# add_package(<target> SOURCES ... [DEPENDS ...] [QT])
# QT marks a package that needs Qt; the Qt-free core build (sanitizers, fuzzing) skips it.
# One static library per package. Headers are included as "<package path>/<file>.h"
# from the src/ folder, so every package sees the others by their path.
function(add_package name)
  cmake_parse_arguments(ARG "QT" "" "SOURCES;DEPENDS" ${ARGN})
  if(ARG_QT AND CORVANE_ONLY_CORE)
    return() # the sanitizer and fuzz builds leave Qt code out
  endif()
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_compile_options(${name} PRIVATE ${CORVANE_WARNINGS})
  target_link_libraries(${name} PUBLIC ${ARG_DEPENDS})
  if(ARG_QT)
    set_target_properties(${name} PROPERTIES AUTOMOC ON)
  endif()
endfunction()

# add_package_test(<name> SOURCES ... [DEPENDS ...])
# One GoogleTest executable; its cases are registered with CTest one by one.
function(add_package_test name)
  cmake_parse_arguments(ARG "QT" "" "SOURCES;DEPENDS" ${ARGN})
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
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LC_ALL=C.UTF-8")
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
