# Run after KELVORA.COM is linked: prints its size, and fails the build when the
# file outgrows its limit or when the break handler is not what DOS must run.
file(SIZE ${FILE} size)
get_filename_component(name ${FILE} NAME)
message(STATUS "${name}: ${size} bytes (limit ${LIMIT})")
if(size GREATER LIMIT)
  file(REMOVE ${FILE})
  message(FATAL_ERROR "${name} is ${size} bytes, more than the ${LIMIT} it may have")
endif()

# DOS jumps to the break handler from inside any of its calls; no test run can
# press Ctrl-C, so the handler's bytes are checked here: mov ax,4CFFh; int 21h
# (end the program with 255).
execute_process(COMMAND ${NM} ${ELF} OUTPUT_VARIABLE symbols COMMAND_ERROR_IS_FATAL ANY)
if(NOT symbols MATCHES "([0-9a-fA-F]+) [Tt] DosBreakHandler")
  file(REMOVE ${FILE})
  message(FATAL_ERROR "${name}: no DosBreakHandler in ${ELF}")
endif()
math(EXPR offset "0x${CMAKE_MATCH_1} - 0x100")
file(READ ${FILE} handler OFFSET ${offset} LIMIT 5 HEX)
if(NOT handler STREQUAL "b8ff4ccd21")
  file(REMOVE ${FILE})
  message(FATAL_ERROR "${name}: the break handler at ${offset} is ${handler}, not mov ax,4CFFh; int 21h")
endif()

# The memory the start-up asks of DOS (code, data, .bss and the stack, the PSP
# included), for the documents that state it.
if(symbols MATCHES "([0-9a-fA-F]+) [Aa] __paragraphs_needed")
  math(EXPR memory "0x${CMAKE_MATCH_1} * 16")
  message(STATUS "${name} needs ${memory} bytes of free memory")
endif()
