# Nothing here reads floating-point exception flags; without -fno-trapping-math GCC keeps the
# selects of the KDE's exp as branches and leaves its loop scalar (about 3x slower). Fused
# multiply-adds where the level has them make the KDE about 2.5x faster; its results may then
# differ from the plain build's in the last bit.
target_compile_options(vt_simd PRIVATE -fno-trapping-math -ffp-contract=fast)
# Each vector level's files are built for its instruction set; only the dispatchers call them,
# after checking the processor. On other targets these files compile to nothing.
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$")
    file(GLOB _simd_avx2 ${CMAKE_SOURCE_DIR}/src/simd/*_avx2.cpp)
    file(GLOB _simd_avx512 ${CMAKE_SOURCE_DIR}/src/simd/*_avx512.cpp)
    set_source_files_properties(${_simd_avx2} PROPERTIES COMPILE_OPTIONS "-mavx2;-mfma;-mbmi2")
    set_source_files_properties(${_simd_avx512} PROPERTIES
        COMPILE_OPTIONS "-mavx2;-mfma;-mbmi2;-mavx512f;-mavx512bw;-mavx512dq;-mavx512vl")
endif()
