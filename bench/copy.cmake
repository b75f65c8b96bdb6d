# copy_bench: the copy routine against cp and cp plus sync, on the disk
# under the build directory and on /dev/shm. Prints one table.
add_executable(copy_bench ${CMAKE_CURRENT_LIST_DIR}/copy_bench.cpp)
target_link_libraries(copy_bench PRIVATE zeb_transfer)
target_compile_definitions(copy_bench PRIVATE ZEB_BENCH_DISK="${CMAKE_BINARY_DIR}")
target_compile_definitions(copy_bench PRIVATE ZEB_BINARY="$<TARGET_FILE:zeb>")
add_dependencies(copy_bench zeb)
