add_executable(console_tests
  key_decoder_test.cpp
  cursor_model_test.cpp
  display_text_test.cpp
  console_test.cpp
)
target_link_libraries(console_tests PRIVATE zeb_console GTest::gtest_main)
gtest_discover_tests(console_tests)
