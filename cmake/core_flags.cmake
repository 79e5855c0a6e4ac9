# How the core is compiled on every target: freestanding C++ without exceptions or
# RTTI, so that the very sources that make the hosted programs also make the 16-bit
# DOS program, with the one version. Included by the host build, the Windows cross
# build and cmake/dos.cmake, which adds its own flags on top.
include_guard(GLOBAL)
set(KELVORA_CORE_FLAGS -ffreestanding -fno-exceptions -fno-rtti -Wall -Wextra)
get_filename_component(KELVORA_SOURCE_DIR ${CMAKE_CURRENT_LIST_DIR} DIRECTORY)

# The one version, shown by --version and carried by the package and the manual;
# the Windows cross build is handed the host build's as KELVORA_VERSION.
if(NOT DEFINED KELVORA_VERSION)
  set(KELVORA_VERSION ${PROJECT_VERSION})
endif()
set(KELVORA_VERSION_DEFINE "KELVORA_VERSION=\"${KELVORA_VERSION}\"")

# The core for one profile (common/profile/<profile>/profile.h) as a static library
# name: the DOS profile's sources are KELVORA_CORE_SOURCES, every other profile's
# KELVORA_HOSTED_CORE_SOURCES (paths within the source tree).
function(kelvora_core name profile)
  if(profile STREQUAL "dos")
    set(sources ${KELVORA_CORE_SOURCES})
  else()
    set(sources ${KELVORA_HOSTED_CORE_SOURCES})
  endif()
  list(TRANSFORM sources PREPEND ${KELVORA_SOURCE_DIR}/)
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${KELVORA_SOURCE_DIR}
                                            ${KELVORA_SOURCE_DIR}/common/profile/${profile})
  target_compile_options(${name} PRIVATE ${KELVORA_CORE_FLAGS})
  target_compile_definitions(${name} PRIVATE ${KELVORA_VERSION_DEFINE})
endfunction()
