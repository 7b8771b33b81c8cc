# Third-party libraries, all from Debian packages. Imported as targets named velmora::<lib>.

# Bullet's CMake config package is broken on Debian: module mode only.
find_package(Bullet MODULE REQUIRED)
add_library(velmora_bullet INTERFACE)
target_include_directories(velmora_bullet SYSTEM INTERFACE ${BULLET_INCLUDE_DIRS})
target_link_libraries(velmora_bullet INTERFACE ${BULLET_LIBRARIES})
add_library(velmora::bullet ALIAS velmora_bullet)

find_package(SQLite3 REQUIRED)
find_package(CURL REQUIRED)
find_package(OpenSSL REQUIRED)
find_package(nlohmann_json REQUIRED)
find_package(CLI11 CONFIG REQUIRED)
find_package(glm CONFIG REQUIRED)
find_package(Freetype REQUIRED)
find_package(ZLIB REQUIRED)
find_package(SDL2 CONFIG REQUIRED)
find_package(OpenAL CONFIG QUIET)
find_package(GTest REQUIRED)
find_package(benchmark QUIET)

pkg_check_modules(SNDFILE REQUIRED IMPORTED_TARGET sndfile)
pkg_check_modules(EPOXY REQUIRED IMPORTED_TARGET epoxy)
pkg_check_modules(STB REQUIRED IMPORTED_TARGET stb)
pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
pkg_check_modules(OPENAL_PC REQUIRED IMPORTED_TARGET openal)
pkg_check_modules(HARFBUZZ REQUIRED IMPORTED_TARGET harfbuzz)
