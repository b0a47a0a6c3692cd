# Cross-compiling for Linux aarch64 with Debian's cross compiler, against a sysroot unpacked from
# Debian's arm64 packages (scripts/arm64-sysroot.sh). Used by build-arm64/; its programs run under
# qemu-aarch64, with the sysroot as their root for the loader and libraries.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(triple aarch64-linux-gnu)
set(CMAKE_C_COMPILER ${triple}-gcc)
set(CMAKE_CXX_COMPILER ${triple}-g++)

set(QUORVANE_ARM64_SYSROOT "${CMAKE_BINARY_DIR}/sysroot" CACHE PATH "The arm64 sysroot (scripts/arm64-sysroot.sh)")
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES QUORVANE_ARM64_SYSROOT)
if(NOT EXISTS "${QUORVANE_ARM64_SYSROOT}/.complete")
    message(FATAL_ERROR "No arm64 sysroot at ${QUORVANE_ARM64_SYSROOT}: run scripts/arm64-sysroot.sh <path>")
endif()
set(CMAKE_SYSROOT "${QUORVANE_ARM64_SYSROOT}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# The framework's package files are the host's (its juceaide runs natively; the plug-in's LV2
# description generator is built from source for the target and runs under the emulator).
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)
set(JUCE_DIR /usr/lib/x86_64-linux-gnu/cmake/JUCE-7.0.5 CACHE PATH "")
# pkg-config sees the sysroot's arm64 libraries only, never the host's.
set(ENV{PKG_CONFIG_LIBDIR} "${CMAKE_SYSROOT}/usr/lib/${triple}/pkgconfig:${CMAKE_SYSROOT}/usr/share/pkgconfig")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "${CMAKE_SYSROOT}")
set(ENV{PKG_CONFIG_PATH} "")

if(NOT DEFINED CMAKE_CROSSCOMPILING_EMULATOR)
    set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64 -L "${CMAKE_SYSROOT}")
endif()
