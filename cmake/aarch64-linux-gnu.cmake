# Cross build for 64-bit Arm Linux with Debian's g++-aarch64-linux-gnu and the arm64 builds of the libraries
# (Debian multiarch: dpkg --add-architecture arm64, then libgtest-dev:arm64 and so on). Programs built with it
# run here under qemu-aarch64, which CMake uses as the emulator for test discovery and ctest.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)

set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)

# Headers and libraries come from the arm64 packages; the header-only ones (glm, nlohmann-json, CLI11) are
# architecture-independent and found under /usr as usual.
set(CMAKE_FIND_ROOT_PATH /usr/aarch64-linux-gnu /usr)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)

# pkg-config must see only the arm64 .pc files (and the shared ones).
set(ENV{PKG_CONFIG_LIBDIR} "/usr/lib/aarch64-linux-gnu/pkgconfig:/usr/share/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")

# At run time the programs load the distribution's arm64 libraries (libc6:arm64, libstdc++6:arm64 under
# /lib/aarch64-linux-gnu), not the cross compiler's copies: under qemu, threads of programs on the cross copy
# of the C library never start.
find_program(ESCAPE_QEMU_AARCH64 NAMES qemu-aarch64-static qemu-aarch64 REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR "${ESCAPE_QEMU_AARCH64}")
