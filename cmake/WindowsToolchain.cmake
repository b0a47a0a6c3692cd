# Cross-compiling for Windows x64 on Debian with MinGW-w64 (the -posix compilers: std::thread and
# friends need their threads model). Used by build-windows/; see cmake/Platform.cmake for what the
# Windows build leaves out or does differently.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(triple x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${triple}-g++-posix)
set(CMAKE_RC_COMPILER ${triple}-windres)

# The image libraries cross-built from Debian's sources (scripts/windows-libs.sh) and the MinGW
# runtime are the only places the build may find Windows libraries and headers.
set(QUORVANE_WINDOWS_LIBS "" CACHE PATH "Prefix holding the cross-built libpng and libjpeg")
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES QUORVANE_WINDOWS_LIBS)
set(CMAKE_FIND_ROOT_PATH /usr/${triple} ${QUORVANE_WINDOWS_LIBS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# The framework's package files are the host's (its juceaide runs natively).
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)
set(JUCE_DIR /usr/lib/x86_64-linux-gnu/cmake/JUCE-7.0.5 CACHE PATH "")
# pkg-config sees the Windows libraries only, never the host's include and library folders.
set(ENV{PKG_CONFIG_LIBDIR} "${QUORVANE_WINDOWS_LIBS}/lib/pkgconfig:/usr/${triple}/lib/pkgconfig")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")

# The C and C++ runtimes and the threads library are linked in: the binaries need no DLL beyond
# Windows' own.
foreach(kind EXE SHARED MODULE)
    set(CMAKE_${kind}_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
endforeach()

# Cross-compiled programs (the tests) run under Wine, each from a fresh user profile.
if(NOT DEFINED CMAKE_CROSSCOMPILING_EMULATOR)
    set(CMAKE_CROSSCOMPILING_EMULATOR "${CMAKE_CURRENT_LIST_DIR}/../scripts/wine.sh")
endif()
