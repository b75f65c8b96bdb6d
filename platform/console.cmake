add_library(zeb_console
  posix/cleanup.cpp
  console_stub.cpp
)
