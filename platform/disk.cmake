add_library(zeb_disk
  disk_stub.cpp
)
