add_executable(disk_tests
  paths_test.cpp
  disk_format_test.cpp
  disk_posix_test.cpp
)
target_link_libraries(disk_tests PRIVATE zeb_disk GTest::gtest_main)
gtest_discover_tests(disk_tests)
