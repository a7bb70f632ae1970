# The converters live in the module's sources; this target embeds the interpreter to call them.
target_sources(${_target} PRIVATE ${_py_srcs})
target_link_libraries(${_target} PRIVATE Python3::Python)
