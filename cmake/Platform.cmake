# What differs between the platforms the plug-in is built for, said once. The rest of the build
# reads these variables:
#   QUORVANE_FORMATS           the plug-in formats built
#   QUORVANE_SYSTEM_PACKAGES   pkg-config modules of the libraries the framework links
#   QUORVANE_HOSTING_TOOLS     ON where the tools and tests that host the built plug-ins or open an
#                              X11 display are built (quorvane_hosting and what links it)
#   QUORVANE_ARTWORK_COMMAND   the program that draws the faceplate artwork at build time
#   QUORVANE_TESTS_DIR         the folder whose CMakeLists.txt defines this platform's tests
# A cross build also needs QUORVANE_NATIVE_BUILD, the native build tree (below).

if(WIN32)
    # Windows x64, cross-built with MinGW-w64 (cmake/WindowsToolchain.cmake) and tested under Wine.
    # The framework fetches over HTTP with WinINet, so no libcurl.
    set(QUORVANE_FORMATS VST3 Standalone)
    set(QUORVANE_SYSTEM_PACKAGES libpng libjpeg zlib)
    set(QUORVANE_HOSTING_TOOLS OFF)
    set(QUORVANE_TESTS_DIR tests/windows)
    # Static archives only (the platform files put import libraries first): zlib's pkg-config
    # "-lz" must not become a DLL to ship.
    set(CMAKE_FIND_LIBRARY_SUFFIXES .a)
elseif(APPLE)
    set(QUORVANE_FORMATS AU VST3)
    set(QUORVANE_SYSTEM_PACKAGES libpng libjpeg zlib libcurl)
    set(QUORVANE_HOSTING_TOOLS ON)
    set(QUORVANE_TESTS_DIR tests)
elseif(CMAKE_CROSSCOMPILING)
    # Linux aarch64, cross-built against a sysroot of Debian's arm64 packages
    # (cmake/Arm64Toolchain.cmake) and tested under qemu-aarch64. The hosting tools and the tests
    # that load the bundles into the framework's hosts stay native; the arm64 bundles are loaded
    # by our own LV2 and VST3 hosts built for arm64.
    set(QUORVANE_FORMATS VST3 LV2 Standalone)
    set(QUORVANE_SYSTEM_PACKAGES libpng libjpeg zlib libcurl)
    set(QUORVANE_HOSTING_TOOLS OFF)
    set(QUORVANE_TESTS_DIR tests/arm64)
else()
    set(QUORVANE_FORMATS VST3 LV2 Standalone)
    set(QUORVANE_SYSTEM_PACKAGES libpng libjpeg zlib libcurl)
    set(QUORVANE_HOSTING_TOOLS ON)
    set(QUORVANE_TESTS_DIR tests)
endif()

if(QUORVANE_HOSTING_TOOLS)
    find_package(X11 REQUIRED)
endif()

# GCC and Clang fuse a * b + c into one rounding wherever the processor has a fused multiply-add
# (every aarch64, built here or on the board itself); x86-64's baseline has none, and there only
# the chain's AVX2 and AVX-512 copies fuse, their results allowed to differ by those roundings.
# Kept apart, a build for any other processor computes as the x86-64 build's SSE2 code does, bit
# for bit: fused, a parameter's default of 0 dB would come back from the framework's range as
# 1.8e-7 dB, and be saved so in presets and host states.
if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang" AND NOT CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$")
    add_compile_options(-ffp-contract=off)
endif()

# A cross build takes from the native build tree (build/) what must not differ between the
# platforms: the faceplate artwork is drawn by the native generator, because the framework draws
# text differently on each platform (GDI under MinGW) and the faceplate must be the same pixel for
# pixel. The Windows tests also compare their results with the native renderer and test binary.
set(QUORVANE_NATIVE_BUILD "" CACHE PATH "The native build tree, for cross builds (build/)")
if(CMAKE_CROSSCOMPILING)
    if(NOT EXISTS "${QUORVANE_NATIVE_BUILD}/quorvane_artwork")
        message(FATAL_ERROR "A cross build draws its artwork with the native generator: build the target "
                            "quorvane_artwork in build/ and pass -DQUORVANE_NATIVE_BUILD=<path of build/>")
    endif()
    set(QUORVANE_ARTWORK_COMMAND "${QUORVANE_NATIVE_BUILD}/quorvane_artwork")
else()
    set(QUORVANE_ARTWORK_COMMAND quorvane_artwork)
endif()
