add_library(zeb_file_io
  file_io_stub.cpp
)
