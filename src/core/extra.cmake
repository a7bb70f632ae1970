# Nothing here reads floating-point exception flags, and without the flag GCC keeps the
# comparisons of the colour mapper's batch loop as branches instead of vectorising it.
set_source_files_properties(${CMAKE_SOURCE_DIR}/src/core/scales.cpp
    PROPERTIES COMPILE_OPTIONS -fno-trapping-math)
