# The downloads for DOS and Windows users: a zip each, made in the build directory
# by `cmake --build build --target dist` for every program this build makes. The
# texts inside are made from README.md each time (dist/make_dist.py), so they say
# what the README says.
find_program(KELVORA_ZIP zip)
find_package(Python3 COMPONENTS Interpreter)

set(dist_programs)
set(dist_targets kelvora)
if(KELVORA_DOS)
  list(APPEND dist_programs --com ${KELVORA_COM})
  list(APPEND dist_targets kelvora_com)
endif()
if(KELVORA_WINDOWS AND KELVORA_EXE_BUILT)
  list(APPEND dist_programs --exe ${KELVORA_EXE})
  list(APPEND dist_targets kelvora_exe)
endif()

if(NOT KELVORA_ZIP OR NOT Python3_Interpreter_FOUND)
  # Asked for, the target says what is missing rather than vanishing.
  add_custom_target(dist
    COMMAND ${CMAKE_COMMAND} -E echo "dist needs zip and python3 (Debian: zip, python3)"
    COMMAND ${CMAKE_COMMAND} -E false VERBATIM)
  return()
endif()

# Runs every time it is asked for: the zips are small, and the same inputs give
# the same bytes.
add_custom_target(dist
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/dist/make_dist.py
          --version ${PROJECT_VERSION} --readme ${CMAKE_SOURCE_DIR}/README.md
          --manual ${CMAKE_SOURCE_DIR}/man/kelvora.1.in --license ${CMAKE_SOURCE_DIR}/LICENSE
          --templates ${CMAKE_SOURCE_DIR}/dist --program $<TARGET_FILE:kelvora>
          --zip ${KELVORA_ZIP} --out ${CMAKE_BINARY_DIR} ${dist_programs}
  COMMENT "Making the DOS and Windows zips" VERBATIM)
add_dependencies(dist ${dist_targets})
