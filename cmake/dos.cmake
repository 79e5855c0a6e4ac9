# KELVORA.COM: the same core, compiled by the machine's own g++ as 16-bit real-mode
# code and linked into a flat .COM. Custom commands with their own flags, so that
# nothing of the host build (sanitizers, coverage, warnings-as-errors) leaks in.
set(KELVORA_DOS_FLAGS
  -m16 -march=i386 -Os -std=c++20 -ffreestanding -fno-exceptions -fno-rtti -fno-pic
  -fno-pie -fno-asynchronous-unwind-tables -nostdlib -fno-stack-protector
  -fno-threadsafe-statics -ffunction-sections -fdata-sections
  # Arguments in registers and no frame pointer: in 16-bit code every push and
  # every 32-bit operation costs prefix bytes.
  -mregparm=3 -fomit-frame-pointer
  -Wall -Wextra -D${KELVORA_VERSION_DEFINE}
  -I${CMAKE_SOURCE_DIR} -I${CMAKE_SOURCE_DIR}/common/profile/dos)
set(KELVORA_DOS_SOURCES ${KELVORA_CORE_SOURCES} platform/command_tail.cpp
    platform/dos/dos_services.cpp)

set(dos_objects)
set(dos_dir ${CMAKE_BINARY_DIR}/dos)
foreach(src ${KELVORA_DOS_SOURCES})
  string(REPLACE "/" "_" obj ${src})
  set(obj ${dos_dir}/${obj}.o)
  add_custom_command(OUTPUT ${obj}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${dos_dir}
    COMMAND ${CMAKE_CXX_COMPILER} ${KELVORA_DOS_FLAGS} -c ${CMAKE_SOURCE_DIR}/${src} -o ${obj}
    DEPENDS ${CMAKE_SOURCE_DIR}/${src}
    IMPLICIT_DEPENDS CXX ${CMAKE_SOURCE_DIR}/${src}
    COMMENT "DOS: ${src}" VERBATIM)
  list(APPEND dos_objects ${obj})
endforeach()

set(dos_start ${dos_dir}/start.obj)
add_custom_command(OUTPUT ${dos_start}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${dos_dir}
  COMMAND ${CMAKE_CXX_COMPILER} -m16 -c ${CMAKE_SOURCE_DIR}/platform/dos/start.S -o ${dos_start}
  DEPENDS ${CMAKE_SOURCE_DIR}/platform/dos/start.S VERBATIM)

find_program(KELVORA_LD ld REQUIRED)
set(KELVORA_COM ${CMAKE_BINARY_DIR}/KELVORA.COM)
add_custom_command(OUTPUT ${KELVORA_COM}
  COMMAND ${KELVORA_LD} -m elf_i386 --gc-sections -z noexecstack
          -T ${CMAKE_SOURCE_DIR}/platform/dos/kelvora.ld -o ${KELVORA_COM}
          ${dos_start} ${dos_objects}
  COMMAND ${CMAKE_COMMAND} -DFILE=${KELVORA_COM} -P ${CMAKE_SOURCE_DIR}/cmake/print_size.cmake
  DEPENDS ${dos_start} ${dos_objects} ${CMAKE_SOURCE_DIR}/platform/dos/kelvora.ld
  COMMENT "Linking KELVORA.COM" VERBATIM)
add_custom_target(kelvora_com ALL DEPENDS ${KELVORA_COM})
