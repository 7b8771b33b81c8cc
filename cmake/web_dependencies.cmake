# Libraries of the WebAssembly build: those built from Debian source packages by
# scripts/web/libs.sh into VELMORA_WEB_PREFIX, the header-only ones linked in there from their
# Debian packages, and what emscripten itself brings (OpenAL, WebGL2, HTML5, fetch, IndexedDB).
set(VELMORA_WEB_PREFIX "${PROJECT_SOURCE_DIR}/build/web-deps/prefix" CACHE PATH
    "Where scripts/web/libs.sh installed the WebAssembly libraries")
set(prefix "${VELMORA_WEB_PREFIX}")
foreach(lib BulletDynamics BulletCollision LinearMath freetype harfbuzz sqlite3 md)
  if(NOT EXISTS "${prefix}/lib/lib${lib}.a")
    message(FATAL_ERROR "${prefix}/lib/lib${lib}.a is missing: run scripts/web/libs.sh")
  endif()
endforeach()

add_library(velmora_web_libs INTERFACE)
target_include_directories(velmora_web_libs SYSTEM INTERFACE
  "${prefix}/include" "${prefix}/include/bullet" "${prefix}/include/freetype2"
  "${prefix}/include/harfbuzz" "${prefix}/include/stb")
target_link_libraries(velmora_web_libs INTERFACE
  "${prefix}/lib/libBulletDynamics.a" "${prefix}/lib/libBulletCollision.a"
  "${prefix}/lib/libLinearMath.a" "${prefix}/lib/libharfbuzz.a" "${prefix}/lib/libfreetype.a" "${prefix}/lib/libsqlite3.a"
  "${prefix}/lib/libmd.a" openal)
# nlohmann-json and glm are found through the prefix's include folder as <nlohmann/...>, <glm/...>.
