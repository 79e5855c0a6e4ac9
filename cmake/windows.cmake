# kelvora.exe: the core and platform/windows, cross-compiled by mingw-w64 in a build
# of its own (its own toolchain and flags; nothing of the host build, sanitizers
# included, leaks in). Without the cross compiler the .exe is left out, and said so.
find_program(KELVORA_MINGW_CXX x86_64-w64-mingw32-g++)
set(KELVORA_EXE ${CMAKE_BINARY_DIR}/kelvora.exe)
# The same program with a call counter and a pause before each erasure, for tests.
set(KELVORA_PROBE_EXE ${CMAKE_BINARY_DIR}/windows/kelvora-probe.exe)
if(NOT KELVORA_MINGW_CXX)
  message(STATUS "kelvora.exe left out: x86_64-w64-mingw32-g++ not found "
                 "(install g++-mingw-w64-x86-64 to build it)")
  set(KELVORA_EXE_BUILT OFF)
  return()
endif()
set(KELVORA_EXE_BUILT ON)
include(ExternalProject)
ExternalProject_Add(kelvora_exe
  SOURCE_DIR ${CMAKE_SOURCE_DIR}/cmake/windows
  BINARY_DIR ${CMAKE_BINARY_DIR}/windows
  CMAKE_ARGS -DCMAKE_TOOLCHAIN_FILE=${CMAKE_SOURCE_DIR}/cmake/mingw-w64-x86_64.cmake
             -DCMAKE_BUILD_TYPE=Release
  CMAKE_CACHE_ARGS -DKELVORA_SOURCE_DIR:PATH=${CMAKE_SOURCE_DIR}
                   -DKELVORA_HOSTED_CORE_SOURCES:STRING=${KELVORA_HOSTED_CORE_SOURCES}
                   -DKELVORA_HOSTED_SOURCES:STRING=${KELVORA_HOSTED_SOURCES}
                   -DKELVORA_HOSTED_BREAK_SOURCES:STRING=${KELVORA_HOSTED_BREAK_SOURCES}
                   -DKELVORA_VERSION:STRING=${PROJECT_VERSION}
                   -DKELVORA_EXE:FILEPATH=${KELVORA_EXE}
  INSTALL_COMMAND ""
  # The sources live outside this project's tree: let its own build decide.
  BUILD_ALWAYS ON
  BUILD_BYPRODUCTS ${KELVORA_EXE} ${KELVORA_PROBE_EXE} ${CMAKE_BINARY_DIR}/windows/kelvora-hold.exe
  USES_TERMINAL_BUILD ON)
