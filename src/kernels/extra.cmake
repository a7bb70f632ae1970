# Nothing here reads floating-point exception flags; without -fno-trapping-math GCC keeps the
# selects of the KDE's exp as branches and leaves the sample loop scalar (about 3x slower).
target_compile_options(vt_kernels PRIVATE -fno-trapping-math)
# The KDE's exp is a polynomial: fused multiply-adds in its FMA builds (x86-64-v3/v4 clones)
# make the whole kernel about 2.5x faster. Results may differ from the plain build in the last
# bit; on one machine they are always the same.
set_source_files_properties(${CMAKE_SOURCE_DIR}/src/kernels/kde.cpp
                            PROPERTIES COMPILE_OPTIONS -ffp-contract=fast)
