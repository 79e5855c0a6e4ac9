# KELVORA.COM: the same core, compiled by the machine's own g++ as 16-bit real-mode
# code, linked to an ELF image (so that --gc-sections can drop what nothing calls)
# and then copied out as a flat .COM. Custom commands with their own flags, so that
# nothing of the host build (sanitizers, coverage, warnings-as-errors) leaks in.
# The largest KELVORA.COM the build accepts, in bytes. Not a cache entry, so that a
# build directory made under an older limit cannot keep it.
set(KELVORA_COM_LIMIT 7168)
include(${CMAKE_CURRENT_LIST_DIR}/core_flags.cmake)
set(KELVORA_DOS_FLAGS
  ${KELVORA_CORE_FLAGS}
  -m16 -march=i386 -Oz -std=c++20 -fno-pic
  -fno-pie -fno-asynchronous-unwind-tables -nostdlib -fno-stack-protector
  -fno-threadsafe-statics -ffunction-sections -fdata-sections
  # Arguments in registers and no frame pointer: in 16-bit code every push and
  # every 32-bit operation costs prefix bytes. The callee pops its arguments
  # (-mrtd), small records come back in registers, data and the stack keep only
  # the alignment the ABI asks, and no code is moved or copied to run faster.
  -mregparm=3 -fomit-frame-pointer -mrtd -freg-struct-return -malign-data=abi
  -mpreferred-stack-boundary=2 -fconserve-stack -fno-inline-functions-called-once
  -fno-move-loop-invariants -fno-code-hoisting
  # Each SSA value keeps a register of its own and no jump is threaded through
  # copied blocks: in this code both only add moves and copies (44 bytes).
  -fno-tree-coalesce-vars -fno-tree-dominator-opts
  # Blocks laid out as written rather than by guessed odds, and no tails merged by
  # jumps: both only move and copy code here (44 bytes).
  -fno-guess-branch-probability -fno-tree-tail-merge
  # The 386's own instructions, chosen by the costs of a small in-order core, and
  # no invariant hoisted out of a loop into a register kept across it (16 bytes).
  -mtune=lakemont -fno-tree-loop-im
  # The whole program optimised at once. -fno-ipa-modref stays with it: without it
  # g++ 12 has been seen to read a temporary before filling it (with -fno-inline);
  # the emulator tests guard the result.
  -flto -fno-ipa-modref
  -D${KELVORA_VERSION_DEFINE}
  -I${CMAKE_SOURCE_DIR} -I${CMAKE_SOURCE_DIR}/common/profile/dos)
set(KELVORA_DOS_SOURCES ${KELVORA_CORE_SOURCES} ${KELVORA_DOS_RULES_SOURCES}
    platform/dos/dos_services.cpp)

set(dos_objects)
set(dos_dir ${CMAKE_BINARY_DIR}/dos)
file(MAKE_DIRECTORY ${dos_dir})
foreach(src ${KELVORA_DOS_SOURCES})
  string(REPLACE "/" "_" obj ${src})
  set(obj ${dos_dir}/${obj}.o)
  # -MD: the compiler lists every header it read, so that a change to a profile
  # or a shared header rebuilds each object that includes it.
  add_custom_command(OUTPUT ${obj}
    COMMAND ${CMAKE_CXX_COMPILER} ${KELVORA_DOS_FLAGS} -MD -MF ${obj}.d
            -c ${CMAKE_SOURCE_DIR}/${src} -o ${obj}
    DEPENDS ${CMAKE_SOURCE_DIR}/${src} ${CMAKE_SOURCE_DIR}/cmake/dos.cmake
            ${CMAKE_SOURCE_DIR}/cmake/core_flags.cmake
    DEPFILE ${obj}.d
    COMMENT "DOS: ${src}" VERBATIM)
  list(APPEND dos_objects ${obj})
endforeach()

# The start-up and the int 21h calls, written as 16-bit code.
set(dos_asm_objects)
foreach(src platform/dos/start.S platform/dos/dos_calls.S)
  get_filename_component(stem ${src} NAME_WE)
  set(obj ${dos_dir}/${stem}.obj)
  add_custom_command(OUTPUT ${obj}
    COMMAND ${CMAKE_CXX_COMPILER} -m16 -c ${CMAKE_SOURCE_DIR}/${src} -o ${obj}
    DEPENDS ${CMAKE_SOURCE_DIR}/${src} VERBATIM)
  list(APPEND dos_asm_objects ${obj})
endforeach()

find_program(KELVORA_OBJCOPY objcopy REQUIRED)
find_program(KELVORA_NM nm REQUIRED)
set(KELVORA_COM ${CMAKE_BINARY_DIR}/KELVORA.COM)
set(KELVORA_COM_ELF ${dos_dir}/KELVORA.elf)
add_custom_command(OUTPUT ${KELVORA_COM}
  COMMAND ${CMAKE_CXX_COMPILER} ${KELVORA_DOS_FLAGS} -static -Wl,--gc-sections
          -Wl,-z,noexecstack -Wl,--build-id=none -Wl,--no-warn-rwx-segments -T ${CMAKE_SOURCE_DIR}/platform/dos/kelvora.ld
          -o ${KELVORA_COM_ELF} ${dos_asm_objects} ${dos_objects}
  COMMAND ${KELVORA_OBJCOPY} -O binary ${KELVORA_COM_ELF} ${KELVORA_COM}
  COMMAND ${CMAKE_COMMAND} -DFILE=${KELVORA_COM} -DELF=${KELVORA_COM_ELF} -DNM=${KELVORA_NM}
          -DLIMIT=${KELVORA_COM_LIMIT} -P ${CMAKE_SOURCE_DIR}/cmake/check_com.cmake
  DEPENDS ${dos_asm_objects} ${dos_objects} ${CMAKE_SOURCE_DIR}/platform/dos/kelvora.ld
          ${CMAKE_SOURCE_DIR}/cmake/check_com.cmake
  COMMENT "Linking KELVORA.COM" VERBATIM)
add_custom_target(kelvora_com ALL DEPENDS ${KELVORA_COM})
