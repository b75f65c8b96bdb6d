# The file operations of the copy. register_temp_file lives with the console
# (its signal handlers remove the file), hence the link.
add_library(zeb_file_io
  posix/file_io.cpp
)
target_link_libraries(zeb_file_io PUBLIC zeb_console)
