# Nothing here reads floating-point exception flags; without -fno-trapping-math GCC keeps the
# branch-free selects of the binning loops as branches and leaves them scalar.
target_compile_options(vt_kernels PRIVATE -fno-trapping-math)
