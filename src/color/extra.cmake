# The colormap and palette tables become one generated source of finished bytes.
set(_vt_color_gen ${CMAKE_BINARY_DIR}/generated/color/tables.cpp)
add_custom_command(
    OUTPUT ${_vt_color_gen}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/generated/color
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/src/color/gen_tables.py
            ${CMAKE_SOURCE_DIR}/data/colormaps.tsv ${CMAKE_SOURCE_DIR}/data/palettes.tsv
            ${_vt_color_gen}
    DEPENDS ${CMAKE_SOURCE_DIR}/src/color/gen_tables.py ${CMAKE_SOURCE_DIR}/data/colormaps.tsv
            ${CMAKE_SOURCE_DIR}/data/palettes.tsv
    COMMENT "Generating colormap and palette tables"
    VERBATIM)
target_sources(vt_color PRIVATE ${_vt_color_gen})

# The map_colors benchmark times the colour mapper of core next to this library's kernels; the
# bench target only exists once the top level has finished, hence the deferred call.
function(_vt_color_bench_links)
    if(TARGET bench_color)
        target_link_libraries(bench_color PRIVATE vt_core)
    endif()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL _vt_color_bench_links)
