# Cross build for 64-bit Arm Linux with Debian's cross compiler and the arm64 -dev packages
# installed through multiarch (scripts/check-arm64 sets both up). Test programs run under
# qemu-user, so CTest works as on the build machine.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64)
# Libraries and headers from the target's multiarch folders (and any extra prefix, such as an
# unpacked package that cannot be co-installed); programs from the build machine.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(ENV{PKG_CONFIG_LIBDIR} "$ENV{VANTRELO_ARM64_PKG_CONFIG_PATH}:/usr/lib/aarch64-linux-gnu/pkgconfig:/usr/share/pkgconfig")
