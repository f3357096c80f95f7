# Build policy shared by every target of the project: language level, warnings,
# sanitizers, output folders, and the helpers that declare libraries, tests and
# benchmarks. Targets list their sources explicitly.
include_guard(GLOBAL)

set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
set(CMAKE_LIBRARY_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/lib)
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bin)
set(CMAKE_ARCHIVE_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/lib)
set(CMAKE_BUILD_RPATH ${PROJECT_BINARY_DIR}/lib)

# A compiler cache, when the machine has one, keeps rebuilds of the three
# variants cheap; scripts/build.sh makes its keys independent of the checkout.
find_program(MORVEL_CCACHE ccache)
if(MORVEL_CCACHE AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
    set(CMAKE_CXX_COMPILER_LAUNCHER ${MORVEL_CCACHE})
endif()

set(MORVEL_SANITIZER "" CACHE STRING "Sanitizer build: empty, 'address' (AddressSanitizer and UBSan) or 'thread'")
set_property(CACHE MORVEL_SANITIZER PROPERTY STRINGS "" address thread)
option(MORVEL_BUILD_TESTS "Build the unit tests" ON)
option(MORVEL_BUILD_BENCHMARKS "Build the benchmarks under bench/" ON)
option(MORVEL_BUILD_EXAMPLES "Build the example program under apps/ (needs the tests)" ON)
option(MORVEL_BUILD_FUZZERS "Build the libFuzzer targets (clang only)" OFF)
option(MORVEL_BUILD_PYTHON "Build the Python extension modules (never in sanitizer builds)" ON)
option(MORVEL_UNITY_BUILD "Compile the sources of each target in groups (see morvel_detail_unity_sources)" ON)

option(MORVEL_WERROR "Treat compiler warnings as errors (on in CI)" OFF)

# Install rules and the package config, for the normal build only: the
# sanitizer builds hold libraries that only their tests can load.
include(GNUInstallDirs)
set(MORVEL_INSTALL OFF)
if(MORVEL_SANITIZER STREQUAL "")
    set(MORVEL_INSTALL ON)
endif()
# The installed libraries find each other next to themselves.
set(CMAKE_INSTALL_RPATH "$ORIGIN")

# The policy is linked privately by the libraries: warnings, sanitizer and
# quick-build flags reach the project's own targets only, never a host that
# links the installed libraries.
add_library(morvel_build_policy INTERFACE)
target_compile_options(morvel_build_policy INTERFACE -Wall -Wextra -Wpedantic -Wshadow -Wno-unused-parameter)
if(MORVEL_WERROR)
    target_compile_options(morvel_build_policy INTERFACE -Werror)
endif()
if(MORVEL_UNITY_BUILD AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # A unity file includes .cpp files, and GCC takes the types of an
    # included file's unnamed namespace for a header's, warning about every
    # class of that file that holds one (aabb.cpp's tree nodes).
    target_compile_options(morvel_build_policy INTERFACE -Wno-subobject-linkage)
endif()
target_include_directories(morvel_build_policy INTERFACE ${PROJECT_SOURCE_DIR}/src)

if(MORVEL_SANITIZER STREQUAL "address")
    target_compile_options(morvel_build_policy INTERFACE
        -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
    target_link_options(morvel_build_policy INTERFACE -fsanitize=address,undefined)
elseif(MORVEL_SANITIZER STREQUAL "thread")
    target_compile_options(morvel_build_policy INTERFACE -fsanitize=thread -fno-omit-frame-pointer)
    target_link_options(morvel_build_policy INTERFACE -fsanitize=thread)
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
        # GCC 12 under -fsanitize=thread warns falsely that std::string's
        # concatenation copies out of bounds or reads past its source
        # (inlined operator+ in the tests' messages).
        target_compile_options(morvel_build_policy INTERFACE -Wno-array-bounds -Wno-stringop-overread)
    endif()
elseif(NOT MORVEL_SANITIZER STREQUAL "")
    message(FATAL_ERROR "Unknown MORVEL_SANITIZER '${MORVEL_SANITIZER}'")
endif()
# Code built to be run through the tests rather than profiled or stepped
# through: -O1 with line tables (-g1) compiles in about half the time of -O2
# with full debug info, runs close to -O2, and still gives file:line stacks.
set(MORVEL_QUICK_BUILD_FLAGS "$<$<CONFIG:RelWithDebInfo,Release>:-O1;-g1>")
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    # GCC 12 at -O1 warns falsely that a std::optional moved out of a
    # container may be used uninitialised (the tests' scripted remesher);
    # code built at the build type's own level keeps the warning.
    list(APPEND MORVEL_QUICK_BUILD_FLAGS -Wno-maybe-uninitialized)
endif()
if(NOT MORVEL_SANITIZER STREQUAL "")
    # A sanitizer build is there to run the tests under the checker; full -g
    # at -O2 makes instrumented objects several times slower to build.
    target_compile_options(morvel_build_policy INTERFACE "${MORVEL_QUICK_BUILD_FLAGS}")
endif()
# The test programs themselves, in every build: the libraries they check keep
# the build type's flags.
add_library(morvel_test_policy INTERFACE)
target_compile_options(morvel_test_policy INTERFACE "${MORVEL_QUICK_BUILD_FLAGS}")
target_link_libraries(morvel_test_policy INTERFACE morvel_build_policy)

# morvel_detail_unity_sources(<out-var> <target> <source>...)
# The files <target> compiles. With MORVEL_UNITY_BUILD, its .cpp sources are
# compiled in groups of up to eight, each group one generated file that
# includes them: the headers and the templates they instantiate are then
# compiled once per group instead of once per file, which about halves the
# build. The generated files name the sources by their path relative to the
# generated file, so they read the same in every checkout whose build folder
# sits at the same place in it (build/<variant>), and the compiler cache hits
# across checkouts (CMake's own unity build names sources by absolute path).
# The files of a group share one translation unit: helpers in the unnamed
# namespaces of one target's files need distinct names, and helpers that
# several files need go in a shared header. A source with compile options,
# definitions or flags of its own, or marked SKIP_UNITY_BUILD_INCLUSION, is
# compiled alone: such source properties must be set before the target is
# declared, where this function sees them.
function(morvel_detail_unity_sources out target)
    if(NOT MORVEL_UNITY_BUILD)
        set(${out} ${ARGN} PARENT_SCOPE)
        return()
    endif()
    set(folder ${CMAKE_CURRENT_BINARY_DIR}/${target}.unity)
    set(files "")
    set(groups "")
    set(content "")
    set(count 0)
    foreach(source IN LISTS ARGN)
        get_filename_component(path ${source} ABSOLUTE)
        set(alone OFF)
        foreach(property SKIP_UNITY_BUILD_INCLUSION COMPILE_OPTIONS COMPILE_DEFINITIONS COMPILE_FLAGS)
            get_source_file_property(value ${source} ${property})
            if(value)
                set(alone ON)
            endif()
        endforeach()
        if(alone OR NOT path MATCHES "\\.cpp$")
            list(APPEND files ${source})
            continue()
        endif()
        file(RELATIVE_PATH relative ${folder} ${path})
        string(APPEND content "#include \"${relative}\"\n")
        math(EXPR count "${count} + 1")
        if(count EQUAL 8)
            list(APPEND groups "${content}")
            set(content "")
            set(count 0)
        endif()
    endforeach()
    if(count GREATER 0)
        list(APPEND groups "${content}")
    endif()
    set(index 0)
    foreach(group IN LISTS groups)
        # Rewritten only when its content changes, so nothing is rebuilt
        # by a new configuration alone.
        file(CONFIGURE OUTPUT ${folder}/unit_${index}.cpp CONTENT "${group}" @ONLY)
        list(APPEND files ${folder}/unit_${index}.cpp)
        math(EXPR index "${index} + 1")
    endforeach()
    set(${out} ${files} PARENT_SCOPE)
endfunction()

# morvel_library(<target> SOURCES ... [PUBLIC_DEPS ...] [PRIVATE_DEPS ...] [NO_INSTALL])
# A shared library whose headers are included from src/ (from include/ once
# installed). Unless NO_INSTALL, `cmake --install` puts it in lib/ and the
# headers of its folder in include/<its folder under src/>, leaving out its
# internal/ headers (see morvel_install_package).
function(morvel_library target)
    cmake_parse_arguments(ARG "NO_INSTALL" "" "SOURCES;PUBLIC_DEPS;PRIVATE_DEPS" ${ARGN})
    morvel_detail_unity_sources(sources ${target} ${ARG_SOURCES})
    add_library(${target} SHARED ${sources})
    target_link_libraries(${target} PUBLIC ${ARG_PUBLIC_DEPS} PRIVATE morvel_build_policy ${ARG_PRIVATE_DEPS})
    target_include_directories(${target} PUBLIC
        $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/src>
        $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
    if(MORVEL_INSTALL AND NOT ARG_NO_INSTALL)
        install(TARGETS ${target} EXPORT morvel_targets
            LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
        file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR}/src ${CMAKE_CURRENT_SOURCE_DIR})
        install(DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/
            DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/${folder}
            FILES_MATCHING PATTERN "*.hpp" PATTERN "internal" EXCLUDE)
    endif()
    if(NOT MORVEL_SANITIZER STREQUAL "" AND MORVEL_BUILD_TESTS)
        # A sanitizer build checks libraries through their tests: a library
        # that no test of this build uses is not built.
        set_target_properties(${target} PROPERTIES EXCLUDE_FROM_ALL ON)
    endif()
endfunction()

# The third-party headers that every test parses (GoogleTest, the standard
# library, Abseil's containers that the platform headers pull in), compiled
# once per build into one precompiled header that every test reuses: parsing
# them is a large share of compiling a test file. Only headers that never
# change with the project's code belong here.
function(morvel_detail_test_pch)
    if(TARGET morvel_test_pch)
        return()
    endif()
    set(source ${PROJECT_BINARY_DIR}/morvel_test_pch.cpp)
    file(CONFIGURE OUTPUT ${source} CONTENT "int main() { return 0; }\n")
    add_executable(morvel_test_pch ${source})
    target_link_libraries(morvel_test_pch PRIVATE morvel_test_policy GTest::gtest
        absl::flat_hash_map absl::flat_hash_set absl::inlined_vector)
    target_precompile_headers(morvel_test_pch PRIVATE
        <algorithm> <array> <cmath> <cstdint> <functional> <limits> <memory>
        <optional> <span> <string> <string_view> <utility> <vector>
        <gtest/gtest.h>
        <absl/container/flat_hash_map.h> <absl/container/flat_hash_set.h>
        <absl/container/inlined_vector.h>)
endfunction()

# morvel_test(<target> SOURCES ... [DEPS ...] [LABELS ...])
# A GoogleTest executable; each test case becomes one CTest test. Helpers
# that several of its files need go in a shared test header (see the unity
# build above).
# The label single_threaded marks a test that starts no thread, neither itself
# nor through the libraries it calls: ThreadSanitizer has nothing to check
# there, so the ThreadSanitizer build leaves it out.
function(morvel_test target)
    if(NOT MORVEL_BUILD_TESTS)
        return()
    endif()
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;LABELS" ${ARGN})
    if(MORVEL_SANITIZER STREQUAL "thread" AND "single_threaded" IN_LIST ARG_LABELS)
        return()
    endif()
    morvel_detail_unity_sources(sources ${target} ${ARG_SOURCES})
    add_executable(${target} ${sources})
    target_link_libraries(${target} PRIVATE morvel_test_policy ${ARG_DEPS} GTest::gtest GTest::gtest_main)
    morvel_detail_test_pch()
    target_precompile_headers(${target} REUSE_FROM morvel_test_pch)
    gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
        PROPERTIES LABELS "${ARG_LABELS}")
endfunction()

# morvel_benchmark(<target> SOURCES ... [DEPS ...])
function(morvel_benchmark target)
    if(NOT MORVEL_BUILD_BENCHMARKS)
        return()
    endif()
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
    morvel_detail_unity_sources(sources ${target} ${ARG_SOURCES})
    add_executable(${target} ${sources})
    target_link_libraries(${target} PRIVATE morvel_build_policy ${ARG_DEPS} benchmark::benchmark benchmark::benchmark_main)
endfunction()

# morvel_python_module(<module> SOURCES ... [DEPS ...])
# A pybind11 extension module placed in <build>/python, so that this folder on
# PYTHONPATH makes every module of the project importable. The modules link
# the project's shared libraries, so that they share one pybind11 type
# registry and one copy of every library's state.
function(morvel_python_module module)
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
    morvel_detail_unity_sources(sources ${module} ${ARG_SOURCES})
    pybind11_add_module(${module} MODULE NO_EXTRAS ${sources})
    target_link_libraries(${module} PRIVATE morvel_build_policy ${ARG_DEPS})
    set_target_properties(${module} PROPERTIES
        LIBRARY_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/python)
endfunction()

# morvel_install_package()
# The package a host finds with find_package(morvel): the libraries
# installed by morvel_library as imported targets morvel::<library>, and the
# packages their public interfaces name. Called once, after every library.
# No internal/ header is installed: public headers include public ones only.
function(morvel_install_package)
    if(NOT MORVEL_INSTALL)
        return()
    endif()
    include(CMakePackageConfigHelpers)
    set(destination ${CMAKE_INSTALL_LIBDIR}/cmake/morvel)
    install(EXPORT morvel_targets NAMESPACE morvel::
        FILE morvelTargets.cmake DESTINATION ${destination})
    configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/morvelConfig.cmake.in
        ${PROJECT_BINARY_DIR}/morvelConfig.cmake INSTALL_DESTINATION ${destination})
    write_basic_package_version_file(${PROJECT_BINARY_DIR}/morvelConfigVersion.cmake
        COMPATIBILITY SameMinorVersion)
    install(FILES ${PROJECT_BINARY_DIR}/morvelConfig.cmake
        ${PROJECT_BINARY_DIR}/morvelConfigVersion.cmake DESTINATION ${destination})
endfunction()
