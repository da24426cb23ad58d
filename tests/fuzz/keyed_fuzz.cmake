# The keyed record files harness: the layer, the OS layer and the console compiled in with the
# fuzzer's instrumentation (included from tests/fuzz/CMakeLists.txt when MENU_FUZZ is on).
file(GLOB keyed_fuzz_sources ${CMAKE_SOURCE_DIR}/keyed/*.cpp ${CMAKE_SOURCE_DIR}/console/*.cpp
     ${CMAKE_SOURCE_DIR}/os/*.cpp)
add_executable(keyed_fuzz ${CMAKE_CURRENT_LIST_DIR}/keyed_fuzz.cpp ${keyed_fuzz_sources})
target_compile_options(keyed_fuzz PRIVATE -fsanitize=fuzzer,address,undefined)
target_link_options(keyed_fuzz PRIVATE -fsanitize=fuzzer,address,undefined)
