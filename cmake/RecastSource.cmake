# escape_recast_from_source(DIR OUT_VAR): compiles Recast, Detour and DetourCrowd (what platform/nav uses)
# from the unpacked source package in DIR (scripts/fetch_recast_source.sh) as static libraries with this
# project's flags, -ffp-contract=off included, and sets OUT_VAR to them in link order. Their headers are
# copied to one generated folder, BUILD/recast/include/recastnavigation/, so that the code includes them as
# it does the distribution's (<recastnavigation/DetourCrowd.h>).
function(escape_recast_from_source dir out_var)
  set(modules Recast Detour DetourCrowd)
  foreach(module IN LISTS modules)
    if(NOT EXISTS "${dir}/${module}/Include" OR NOT EXISTS "${dir}/${module}/Source")
      message(FATAL_ERROR "ESCAPE_RECAST_SOURCE_DIR=${dir} holds no ${module}/Include and ${module}/Source: "
                          "run scripts/fetch_recast_source.sh (make arm64-deps) or point it at the unpacked source")
    endif()
  endforeach()

  set(include_root "${CMAKE_BINARY_DIR}/recast/include")
  set(headers_dir "${include_root}/recastnavigation")
  file(REMOVE_RECURSE "${headers_dir}")
  foreach(module IN LISTS modules)
    file(GLOB headers "${dir}/${module}/Include/*.h")
    file(COPY ${headers} DESTINATION "${headers_dir}")
  endforeach()

  # Target name, source module, libraries it needs.
  set(libs "")
  foreach(row "nav_recast;Recast;" "nav_detour;Detour;" "nav_detour_crowd;DetourCrowd;nav_detour")
    list(GET row 0 target)
    list(GET row 1 module)
    list(SUBLIST row 2 -1 needs)
    file(GLOB sources CONFIGURE_DEPENDS "${dir}/${module}/Source/*.cpp")
    if(NOT sources)
      message(FATAL_ERROR "ESCAPE_RECAST_SOURCE_DIR=${dir}: no ${module}/Source/*.cpp")
    endif()
    add_library(${target} STATIC ${sources})
    # The library's own sources include their headers by bare name ("DetourCommon.h").
    target_include_directories(${target} PRIVATE "${headers_dir}" PUBLIC $<BUILD_INTERFACE:${include_root}>)
    target_link_libraries(${target} PUBLIC ${needs})
    # Someone else's code: its warnings are not ours to fix.
    target_compile_options(${target} PRIVATE -w)
    # In the installed package only because platform_nav links it; its headers are not installed (the
    # engine's headers never include them).
    escape_install_target(${target})
    list(PREPEND libs ${target})
  endforeach()
  set(${out_var} "${libs}" PARENT_SCOPE)
endfunction()
