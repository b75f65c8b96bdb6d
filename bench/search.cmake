# search_bench: time to the first proposal and to a walk of 100 Next
# commands, with the pre-check and without it, for the families of lists
# that make the literal walk slow. Prints one table.
add_executable(search_bench ${CMAKE_CURRENT_LIST_DIR}/search_bench.cpp)
target_link_libraries(search_bench PRIVATE zeb_search)
