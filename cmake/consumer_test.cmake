# cmake -P script of the InstallConsumer test: installs the build BUILD into BUILD/consumer/install, then
# configures, builds and runs the project SOURCE against it. Any step failing fails the test.
set(prefix ${BUILD}/consumer/install)
set(out ${BUILD}/consumer/build)
file(REMOVE_RECURSE ${prefix})

function(step what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "consumer test: ${what} failed (${rc})")
  endif()
endfunction()

step("install" ${CMAKE_COMMAND} --install ${BUILD} --prefix ${prefix})
# A cross build hands its toolchain on, and runs the consumer under its emulator.
set(toolchain "")
if(TOOLCHAIN)
  set(toolchain -DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN})
endif()
step("configure" ${CMAKE_COMMAND} -S ${SOURCE} -B ${out} -G ${GENERATOR} -DCMAKE_PREFIX_PATH=${prefix}
     -DCMAKE_CXX_COMPILER=${COMPILER} "-DCMAKE_CXX_FLAGS=${FLAGS}" -DCMAKE_BUILD_TYPE=${BUILD_TYPE} ${toolchain})
step("build" ${CMAKE_COMMAND} --build ${out})
step("run" ${EMULATOR} ${out}/consumer)
