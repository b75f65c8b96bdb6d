add_library(zeb_disk
  paths.cpp
  disk_format.cpp
  posix/disk_posix.cpp
)
