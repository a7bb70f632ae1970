# Nothing here reads floating-point exception flags; without -fno-trapping-math GCC keeps the
# selects of the KDE's exp as branches and leaves the sample loop scalar (about 3x slower).
target_compile_options(vt_kernels PRIVATE -fno-trapping-math)
