# The flags the core is compiled with on every target: freestanding C++ without
# exceptions or RTTI, so that the very sources that make the hosted programs also
# make the 16-bit DOS program. Included by the host build, the Windows cross build
# and cmake/dos.cmake, which adds its own on top.
include_guard(GLOBAL)
set(KELVORA_CORE_FLAGS -ffreestanding -fno-exceptions -fno-rtti -Wall -Wextra)
