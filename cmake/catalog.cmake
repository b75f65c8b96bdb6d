# The catalogue of what went where, and its check: SHA-256 through libcrypto,
# the catalogue's file services, and its text format and check.
find_package(OpenSSL REQUIRED COMPONENTS Crypto)

add_library(zeb_hash ${PROJECT_SOURCE_DIR}/platform/sha256.cpp)
target_link_libraries(zeb_hash PUBLIC OpenSSL::Crypto)

add_library(zeb_catalog_file ${PROJECT_SOURCE_DIR}/platform/posix/catalog_file.cpp)
target_link_libraries(zeb_catalog_file PUBLIC zeb_platform)

add_library(zeb_catalog
  ${PROJECT_SOURCE_DIR}/transfer/catalog.cpp
  ${PROJECT_SOURCE_DIR}/transfer/catalog_check.cpp
)
target_link_libraries(zeb_catalog PUBLIC zeb_hash zeb_catalog_file zeb_platform)

if(ZEB_TESTS)
  add_subdirectory(${PROJECT_SOURCE_DIR}/tests/catalog ${PROJECT_BINARY_DIR}/tests/catalog)
endif()
