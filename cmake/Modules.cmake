include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

# escape_module(NAME "DIR[;DIR...]" "DEPS" [NO_INSTALL]): a static library of every .cpp below the folders
# (except their main/ folders). Unless NO_INSTALL, `cmake --install` installs it with the folders' headers
# (below include/escape/, so that includes read as they do here) in the package escape_package() writes;
# its name there is escape::NAME, without a leading "game_" (escape::ads for game_ads).
function(escape_module name dirs deps)
  cmake_parse_arguments(PARSE_ARGV 3 arg "NO_INSTALL" "" "")
  set(sources "")
  foreach(dir IN LISTS dirs)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/${dir}/*.cpp")
    list(FILTER found EXCLUDE REGEX "^${CMAKE_SOURCE_DIR}/${dir}/(.*/)?main/")
    list(APPEND sources ${found})
  endforeach()
  if(NOT sources)
    message(FATAL_ERROR "escape_module(${name}): no .cpp files below ${dirs}")
  endif()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC $<BUILD_INTERFACE:${CMAKE_SOURCE_DIR}>
                                            $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}/escape>)
  target_link_libraries(${name} PUBLIC ${deps})
  target_compile_options(${name} PRIVATE ${ESCAPE_WARNINGS})
  if(NOT arg_NO_INSTALL)
    escape_install_target(${name})
    foreach(dir IN LISTS dirs)
      install(DIRECTORY "${CMAKE_SOURCE_DIR}/${dir}/" DESTINATION "${CMAKE_INSTALL_INCLUDEDIR}/escape/${dir}"
              FILES_MATCHING PATTERN "*.h" PATTERN "main" EXCLUDE)
    endforeach()
  endif()
endfunction()

# Adds a library to the installed package as escape::<name without "game_">.
function(escape_install_target name)
  string(REGEX REPLACE "^game_" "" exported "${name}")
  set_target_properties(${name} PROPERTIES EXPORT_NAME ${exported})
  add_library(escape::${exported} ALIAS ${name})
  install(TARGETS ${name} EXPORT escapeTargets ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
endfunction()

# The package configuration of the installed libraries: find_package(escape CONFIG) in another project
# finds their dependencies and defines escape::platform, escape::ads, ... (see escape_module). The ctest
# InstallConsumer installs the build into the build tree and builds tests/consumer against it.
function(escape_package)
  set(dir ${CMAKE_INSTALL_LIBDIR}/cmake/escape)
  install(EXPORT escapeTargets NAMESPACE escape:: DESTINATION ${dir})
  configure_package_config_file(${CMAKE_SOURCE_DIR}/cmake/escapeConfig.cmake.in
                                ${CMAKE_BINARY_DIR}/escapeConfig.cmake INSTALL_DESTINATION ${dir})
  write_basic_package_version_file(${CMAKE_BINARY_DIR}/escapeConfigVersion.cmake COMPATIBILITY SameMinorVersion)
  install(FILES ${CMAKE_BINARY_DIR}/escapeConfig.cmake ${CMAKE_BINARY_DIR}/escapeConfigVersion.cmake
          DESTINATION ${dir})

  # The consumer is built with this build's compiler and flags: the libraries' headers change with them
  # (ESCAPE_SCALAR, the sanitizers).
  set(flags "${CMAKE_CXX_FLAGS}")
  if(ESCAPE_SANITIZE)
    string(APPEND flags " -fsanitize=address,undefined")
  endif()
  if(ESCAPE_SANITIZE_THREAD)
    string(APPEND flags " -fsanitize=thread")
  endif()
  add_test(NAME InstallConsumer
           COMMAND ${CMAKE_COMMAND} -DBUILD=${CMAKE_BINARY_DIR} -DSOURCE=${CMAKE_SOURCE_DIR}/tests/consumer
                   -DGENERATOR=${CMAKE_GENERATOR} -DCOMPILER=${CMAKE_CXX_COMPILER} "-DFLAGS=${flags}"
                   -DBUILD_TYPE=${CMAKE_BUILD_TYPE} "-DTOOLCHAIN=${CMAKE_TOOLCHAIN_FILE}"
                   "-DEMULATOR=${CMAKE_CROSSCOMPILING_EMULATOR}" -P ${CMAKE_SOURCE_DIR}/cmake/consumer_test.cmake)
endfunction()

# escape_alloc_count: the counting replacement of the global operator new (alloc_count/). It replaces the
# allocator of a whole program, so only the programs that count allocations link it: the test and benchmark
# programs whose sources include alloc_count/alloc_count.h (escape_link_alloc_count), and escape-sim for its
# "no-allocations" invariant, except in sanitizer builds, whose own allocator pairs every allocation with its
# release (there its count stays 0 and the rule holds trivially). Every other program keeps the standard
# operator new, which the sanitizers check. Defined once, by its first caller.
function(escape_alloc_count)
  if(TARGET escape_alloc_count)
    return()
  endif()
  # An object library, so that its object is always linked in: from a static library the linker would take it
  # only while operator new is still undefined, which it no longer is once a sanitizer's runtime defines it.
  add_library(escape_alloc_count OBJECT "${CMAKE_SOURCE_DIR}/alloc_count/counting_new.cpp")
  target_include_directories(escape_alloc_count PUBLIC ${CMAKE_SOURCE_DIR})
  target_compile_options(escape_alloc_count PRIVATE ${ESCAPE_WARNINGS})
endfunction()

# Links escape_alloc_count into `target` when one of `srcs` includes alloc_count/alloc_count.h.
function(escape_link_alloc_count target srcs)
  escape_alloc_count()
  foreach(src IN LISTS srcs)
    file(STRINGS "${src}" counts REGEX "#include \"alloc_count/alloc_count.h\"")
    if(counts)
      target_link_libraries(${target} PRIVATE escape_alloc_count)
      return()
    endif()
  endforeach()
endfunction()

# Every folder below tests/ that holds .cpp files becomes one test program, named after its path, except
# tests/support/, the code the tests share, and tests/consumer/, a project of its own (escape_package). Platform tests link the platform only; the others link the game
# and the runner. A program that counts its allocations links escape_alloc_count.
function(escape_tests)
  escape_alloc_count()

  file(GLOB_RECURSE all_tests CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/tests/*.cpp")
  list(FILTER all_tests EXCLUDE REGEX "^${CMAKE_SOURCE_DIR}/tests/(support|consumer)/")
  set(dirs "")
  foreach(f IN LISTS all_tests)
    get_filename_component(d "${f}" DIRECTORY)
    list(APPEND dirs "${d}")
  endforeach()
  list(REMOVE_DUPLICATES dirs)
  foreach(d IN LISTS dirs)
    file(GLOB srcs CONFIGURE_DEPENDS "${d}/*.cpp")
    file(RELATIVE_PATH rel "${CMAKE_SOURCE_DIR}/tests" "${d}")
    string(REGEX REPLACE "[^A-Za-z0-9]+" "_" tname "test_${rel}")
    add_executable(${tname} ${srcs})
    target_include_directories(${tname} PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/tests)
    if(rel MATCHES "^platform")
      target_link_libraries(${tname} PRIVATE platform GTest::gtest GTest::gtest_main GTest::gmock)
    else()
      target_link_libraries(${tname} PRIVATE sim game platform GTest::gtest GTest::gtest_main GTest::gmock)
      # Tests that run the program itself, as a user does.
      if(TARGET escape-sim)
        target_compile_definitions(${tname} PRIVATE ESCAPE_SIM="$<TARGET_FILE:escape-sim>")
        add_dependencies(${tname} escape-sim)
      endif()
    endif()
    escape_link_alloc_count(${tname} "${srcs}")
    target_compile_options(${tname} PRIVATE ${ESCAPE_WARNINGS})
    target_compile_definitions(${tname} PRIVATE ESCAPE_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
    gtest_discover_tests(${tname} WORKING_DIRECTORY ${CMAKE_SOURCE_DIR} DISCOVERY_TIMEOUT 60)
  endforeach()
endfunction()

# Every .cpp directly in bench/ is one benchmark program.
function(escape_benchmarks)
  file(GLOB benches CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/bench/*.cpp")
  foreach(f IN LISTS benches)
    get_filename_component(n "${f}" NAME_WE)
    # The ray-tracing kernel that the cone is measured against is a dependency of its benchmark only.
    if(n STREQUAL "kernel_anchor")
      find_package(embree 3 QUIET)
      if(NOT embree_FOUND)
        message(STATUS "Embree 3 not found (Debian: libembree-dev): bench_kernel_anchor is not built")
        continue()
      endif()
    endif()
    add_executable(bench_${n} ${f})
    target_include_directories(bench_${n} PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/bench)
    target_link_libraries(bench_${n} PRIVATE sim game platform benchmark::benchmark)
    target_compile_options(bench_${n} PRIVATE ${ESCAPE_WARNINGS})
    target_compile_definitions(bench_${n} PRIVATE ESCAPE_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
    escape_link_alloc_count(bench_${n} "${f}")
    if(n STREQUAL "kernel_anchor")
      target_link_libraries(bench_${n} PRIVATE embree)
    endif()
  endforeach()
endfunction()
