# The arm64 (aarch64) cross build: Debian's g++-aarch64-linux-gnu with its C library and C++
# runtime in /usr/aarch64-linux-gnu, and the project's libraries unpacked from Debian's arm64
# packages into MV_ARM64_SYSROOT (scripts/arm64-sysroot). The programs and tests it makes run
# on this machine under qemu-user: each names the cross C library's loader and carries the
# library paths in itself, so it runs through binfmt or as `qemu-aarch64-static PROGRAM`
# with nothing else set.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(MV_ARM64_SYSROOT "" CACHE PATH "the arm64 libraries unpacked from Debian's packages")
# The compiler checks' own projects (link-time optimisation's among them) read this file again,
# in the same cmake run: they find the sysroot in its environment.
if(MV_ARM64_SYSROOT)
  set(ENV{MV_ARM64_SYSROOT} "${MV_ARM64_SYSROOT}")
else()
  set(MV_ARM64_SYSROOT "$ENV{MV_ARM64_SYSROOT}")
endif()
if(NOT MV_ARM64_SYSROOT OR NOT IS_DIRECTORY "${MV_ARM64_SYSROOT}/usr/lib/aarch64-linux-gnu")
  message(FATAL_ERROR "MV_ARM64_SYSROOT (${MV_ARM64_SYSROOT}) holds no arm64 libraries: run scripts/arm64-sysroot")
endif()
set(CMAKE_FIND_ROOT_PATH ${MV_ARM64_SYSROOT} /usr/aarch64-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)
include_directories(SYSTEM ${MV_ARM64_SYSROOT}/usr/include)
# pkg-config reads the arm64 packages' own .pc files, their paths inside the sysroot.
set(ENV{PKG_CONFIG_LIBDIR} "${MV_ARM64_SYSROOT}/usr/lib/aarch64-linux-gnu/pkgconfig:${MV_ARM64_SYSROOT}/usr/share/pkgconfig")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "${MV_ARM64_SYSROOT}")
set(mv_arm64_libs /usr/aarch64-linux-gnu/lib ${MV_ARM64_SYSROOT}/usr/lib/aarch64-linux-gnu
    ${MV_ARM64_SYSROOT}/lib/aarch64-linux-gnu)
string(REPLACE ";" ":" mv_arm64_path "${mv_arm64_libs}")
# DT_RPATH (not RUNPATH) so the libraries' own dependencies are found on the same paths; an
# installed program keeps them (the sysop's guide test runs one from its install prefix).
set(CMAKE_BUILD_RPATH ${mv_arm64_libs})
set(CMAKE_INSTALL_RPATH ${mv_arm64_libs})
# -L: the libraries' linker scripts (libncursesw.so) name their parts without a directory.
set(CMAKE_EXE_LINKER_FLAGS_INIT
    "-L${MV_ARM64_SYSROOT}/usr/lib/aarch64-linux-gnu -L${MV_ARM64_SYSROOT}/lib/aarch64-linux-gnu -Wl,--dynamic-linker=/usr/aarch64-linux-gnu/lib/ld-linux-aarch64.so.1 -Wl,--disable-new-dtags -Wl,-rpath-link,${mv_arm64_path}")
# GCC 12's aarch64 code for std::copy_n into a span bounded at run time (the index files' node
# encoder) is reported at the link-time optimisation as a write past the array: the span never
# reaches that far (a known false positive of -Wstringop-overflow with LTO).
string(APPEND CMAKE_EXE_LINKER_FLAGS_INIT " -Wno-stringop-overflow")
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64-static)
