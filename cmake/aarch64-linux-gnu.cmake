# Cross-compiling for 64-bit ARM (Debian's arm64) with Debian's cross
# compilers and the arm64 libraries multiarch installs beside the native ones
# (scripts/setup-arm64.sh).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/aarch64-linux-gnu/pkgconfig:/usr/share/pkgconfig)
# Qt's build tools (moc and friends) are the native ones.
set(QT_HOST_PATH /usr)
# Tests built here run under qemu-user, with the arm64 libraries from /.
set(CMAKE_CROSSCOMPILING_EMULATOR /usr/bin/qemu-aarch64-static;-L;/)
